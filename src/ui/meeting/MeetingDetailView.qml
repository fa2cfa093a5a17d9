import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Meeting

// One meeting as a document: the header (date, length, words, text size, "AI notes ready",
// the title and the playback bar), the contents rail with the chat toggle, and the document's
// sections, or the per-meeting chat in their place. Its toolbar row (Export, Delete) sits
// beside the sheet's "Close". It shows the meeting's current record from the application
// state on every change, so regenerated notes and a new visual walk appear while it is open.
//   MeetingDetailView { appState: state; meetingId: id; chatPanel: Component { ChatPanel {} } }
// The chat panel, when given, is made with `appState` and `meetingId` set when it has them.
Item {
    id: view
    required property AppState appState
    // Nothing of the document draws outside the sheet, however tall its header grows.
    clip: true
    property string meetingId
    property Component chatPanel: null
    // The sheet that shows the view puts its "Close" at the left of this toolbar row.
    readonly property bool sharesSheetToolbar: true
    readonly property real toolbarHeight: 46

    property bool showDeleteConfirmation: false
    property bool showExportOptions: false
    property bool showOrbly: false
    property string activeSection: ""
    property int textSizeStep: 1
    readonly property list<real> fontSizeSteps: [11.5, 13.5, 15.5, 17.5]
    readonly property real documentFontSize: fontSizeSteps[textSizeStep]
    property string transcriptSearch: ""
    property int screenshotIndex: 0
    property bool hasSelectedScreenshot: false
    property meetingScreenshot selectedScreenshot

    readonly property alias documentModel: doc
    readonly property alias audioPlayer: player
    readonly property alias documentScroll: scroll
    readonly property alias deleteDialog: deleteDialog
    readonly property alias exportSheet: exportSheet
    readonly property alias replaceDialog: replaceDialog
    readonly property alias exportErrorAlert: exportErrorAlert
    readonly property alias screenshotSheet: screenshotSheet

    signal dismissRequested()

    MeetingDocumentModel {
        id: doc
        appState: view.appState
        meetingId: view.meetingId
        transcriptSearch: view.transcriptSearch
        // The sheet may hand the id in after the view was made.
        onMeetingIdChanged: view.appear()
        onDismissRequested: {
            view.dismissRequested()
            ViewEnvironment.dismiss()
        }
    }
    MeetingAudioPlayer { id: player }

    // Coming on screen with a meeting: its recording is loaded, and the document starts on its
    // initial section.
    property bool appeared: false
    function appear() {
        if (appeared || doc.meetingId.length === 0)
            return
        appeared = true
        if (doc.hasAudioFile)
            player.load(doc.audioFileUrl)
        activeSection = doc.initialSection
    }
    Component.onCompleted: appear()
    Component.onDestruction: player.stop()

    // The document scrolls to the chosen section once the change has been laid out (the first
    // section, as the document opens, without animation) and then stays on it while sections
    // are laid out or change size around it (notes rendered, images read, rows filtered), until
    // the user scrolls it.
    property bool holdsActiveSection: false
    property bool animatesNextScroll: false
    onActiveSectionChanged: {
        animatesNextScroll = appeared && scrollTimer.afterFirst
        holdsActiveSection = true
        scrollTimer.restart()
    }
    Timer {
        id: scrollTimer
        property bool afterFirst: false
        interval: 0
        onTriggered: {
            view.scrollToActive(view.animatesNextScroll)
            afterFirst = true
        }
    }
    Timer { id: holdTimer; interval: 0; onTriggered: if (view.holdsActiveSection) view.scrollToActive(false) }
    function releaseActiveSection() {
        holdsActiveSection = false
        jump.stop()
    }
    function scrollToActive(animated: bool) {
        const target = sectionItem(activeSection)
        if (target === null || !target.visible || scroll.headerItem === null)
            return
        // Section positions are the header's; the list's content may begin above 0.
        const top = target.mapToItem(scroll.contentItem, 0, 0).y
        const maxY = Math.max(scroll.originY, scroll.originY + scroll.contentHeight - scroll.height)
        const y = Math.max(scroll.originY, Math.min(top, maxY))
        if (animated || jump.running) {
            jump.stop()
            jump.to = y
            jump.start()
        } else {
            scroll.contentY = y
        }
    }
    NumberAnimation { id: jump; target: scroll; property: "contentY"; duration: 220; easing.type: Easing.InOutQuad }
    Connections {
        target: scroll
        function onOriginYChanged() { if (view.holdsActiveSection) holdTimer.restart() }
        function onContentHeightChanged() { if (view.holdsActiveSection) holdTimer.restart() }
        function onHeightChanged() { if (view.holdsActiveSection) holdTimer.restart() }
        function onMovementStarted() { view.releaseActiveSection() }
    }
    function sectionItem(id: string): DocSection {
        switch (id) {
        case "notes": return notesFrame
        case "summary": return summaryFrame
        case "userNotes": return userNotesFrame
        case "screenshots": return screenshotsFrame
        case "visualWalk": return walkFrame
        case "transcript": return transcriptFrame
        }
        return null
    }
    function chooseSection(id: string) {
        showOrbly = false
        activeSection = id
    }
    function confirmDelete() {
        player.stop()
        doc.deleteMeeting()
    }

    Rectangle { anchors.fill: parent; color: Theme.windowBackground }

    // The toolbar row: Export, then Delete in red, at the trailing end.
    Item {
        id: toolbar
        width: parent.width
        height: view.toolbarHeight
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            LiquidButtonStyle {
                objectName: "exportButton"
                text: "Export"
                symbol: "square.and.arrow.up"
                onClicked: view.showExportOptions = true
            }
            LiquidButtonStyle {
                id: deleteButton
                objectName: "deleteButton"
                text: "Delete"
                symbol: "trash"
                palette.buttonText: Theme.red
                contentItem: Row {
                    spacing: 6
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "trash"; pointSize: 12; color: Theme.red }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: deleteButton.text
                        textFormat: Text.PlainText
                        font: deleteButton.font
                        color: Theme.red
                    }
                }
                onClicked: view.showDeleteConfirmation = true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: view.toolbarHeight
        spacing: 0

        MeetingDocumentHeader {
            objectName: "docHeader"
            Layout.fillWidth: true
            doc: doc
            player: player
            textSizeStep: view.textSizeStep
            onTextSizeStepEdited: step => view.textSizeStep = step
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ContentsRail {
                objectName: "rail"
                Layout.preferredWidth: implicitWidth
                Layout.fillHeight: true
                doc: doc
                showOrbly: view.showOrbly
                activeSection: view.activeSection
                onSectionChosen: sectionId => view.chooseSection(sectionId)
                onChatToggled: view.showOrbly = !view.showOrbly
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.separator }

            // The content area: the document, or the chat in its place.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                // The document: its sections are the list's header, the transcript's rows its
                // rows, made only as they scroll into view and reused as they leave it; the
                // transcript's closing divider is the footer.
                ListView {
                    id: scroll
                    objectName: "documentScroll"
                    anchors.fill: parent
                    visible: opacity > 0
                    opacity: view.showOrbly ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: ScrollBar.AlwaysOn
                        onPressedChanged: if (pressed) view.releaseActiveSection()
                    }
                    ViewEnvironment.contentFontSize: view.documentFontSize
                    reuseItems: true
                    // No current row: a list gives its current row the focus, which would take
                    // it from the search field in its header at every keystroke.
                    currentIndex: -1
                    model: doc.transcriptRows
                    // The header, the rows and the footer read this file's ids. On Qt 6.4 a list
                    // view cannot make the footer of a bound component, so these components stay
                    // unbound.
                    // qmllint disable unqualified
                    header: Item {
                        width: scroll.width
                        height: sectionsColumn.implicitHeight
                    }
                    delegate: TranscriptRow {
                        width: scroll.width
                        contentFontSize: view.documentFontSize
                        playing: doc.segmentPlaying(startTime, endTime, player.isPlaying, player.currentTime)
                    }
                    footer: Item {
                        width: scroll.width
                        height: (doc.showsTranscript ? 25 : 0) + 80
                        Rectangle {
                            visible: doc.showsTranscript
                            x: 32
                            y: 24
                            width: parent.width - 64
                            height: 1
                            color: Theme.separator
                        }
                    }
                    // qmllint enable unqualified
                }
                // The sections, shown as the list's header.
                Column {
                    id: sectionsColumn
                    parent: scroll.headerItem
                    width: scroll.width
                    spacing: 0
                    DocSection {
                        id: notesFrame
                        objectName: "section_notes"
                        sectionId: "notes"
                        width: sectionsColumn.width
                        title: "Meeting Notes"
                        icon: "list.bullet.clipboard"
                        NotesSection { width: notesFrame.width; doc: doc }
                    }
                    DocSection {
                        id: summaryFrame
                        objectName: "section_summary"
                        visible: doc.showsSummary
                        sectionId: "summary"
                        width: sectionsColumn.width
                        title: "Summary"
                        icon: "sparkles"
                        SummarySection { width: summaryFrame.width; doc: doc }
                    }
                    DocSection {
                        id: userNotesFrame
                        objectName: "section_userNotes"
                        visible: doc.showsUserNotes
                        sectionId: "userNotes"
                        width: sectionsColumn.width
                        title: "Your Notes"
                        icon: "pencil.and.scribble"
                        UserNotesSection { width: userNotesFrame.width; doc: doc }
                    }
                    DocSection {
                        id: screenshotsFrame
                        objectName: "section_screenshots"
                        visible: doc.showsScreenshots
                        sectionId: "screenshots"
                        width: sectionsColumn.width
                        title: "Screen Captures"
                        icon: "photo.stack"
                        ScreenshotsSection {
                            objectName: "screenshotsSection"
                            width: screenshotsFrame.width
                            doc: doc
                            index: view.screenshotIndex
                            onIndexEdited: i => view.screenshotIndex = i
                            onOpened: shot => {
                                view.selectedScreenshot = shot
                                view.hasSelectedScreenshot = true
                            }
                        }
                    }
                    DocSection {
                        id: walkFrame
                        objectName: "section_visualWalk"
                        visible: doc.showsScreenshots
                        sectionId: "visualWalk"
                        width: sectionsColumn.width
                        title: "Visual Walk"
                        icon: "play.square.stack"
                        beta: true
                        VisualWalkSection { width: walkFrame.width; doc: doc; builder: view.appState.visualWalkService }
                    }
                    DocSection {
                        id: transcriptFrame
                        objectName: "section_transcript"
                        visible: doc.showsTranscript
                        sectionId: "transcript"
                        width: sectionsColumn.width
                        title: "Transcript"
                        icon: "waveform"
                        closingDivider: false // the list's footer draws it, after the rows
                        TranscriptSection {
                            objectName: "transcriptSection"
                            width: transcriptFrame.width
                            doc: doc
                            search: view.transcriptSearch
                            onSearchEdited: text => view.transcriptSearch = text
                        }
                    }
                }

                Loader {
                    id: chat
                    objectName: "chatLoader"
                    anchors.fill: parent
                    active: view.showOrbly && view.chatPanel !== null
                    sourceComponent: view.chatPanel
                    onLoaded: {
                        if (item.hasOwnProperty("appState"))
                            item.appState = view.appState
                        if (item.hasOwnProperty("meetingId"))
                            item.meetingId = doc.meeting.id
                    }
                    opacity: status === Loader.Ready ? 1 : 0
                    x: status === Loader.Ready ? 0 : width
                    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                }
            }
        }
    }

    DeleteMeetingDialog {
        id: deleteDialog
        objectName: "deleteConfirmation"
        meetingId: doc.meeting.id
        meetingTitle: doc.title
        presented: view.showDeleteConfirmation
        onClosed: view.showDeleteConfirmation = false
        onConfirmed: view.confirmDelete()
    }

    ExportOptionsSheet {
        id: exportSheet
        objectName: "exportSheet"
        appState: view.appState
        meetingId: doc.meeting.id
        presented: view.showExportOptions
        onClosed: view.showExportOptions = false
    }
    // The chosen file exists: the export waits for the answer.
    ConfirmationDialog {
        id: replaceDialog
        objectName: "replaceDialog"
        title: "Replace \u201c" + exportSheet.exporter.replaceFileName + "\u201d?"
        message: "A file with that name already exists in this folder. Replacing it overwrites what it holds now."
        confirmText: "Replace"
        presented: exportSheet.exporter.replaceFileName.length > 0
        onConfirmed: exportSheet.exporter.confirmReplace()
        onClosed: exportSheet.exporter.cancelReplace()
    }
    // An export that failed, or whose meeting was deleted before it began.
    AlertDialog {
        id: exportErrorAlert
        objectName: "exportErrorAlert"
        title: "Export Failed"
        message: exportSheet.exporter.errorMessage
        presented: message.length > 0
        onClosed: exportSheet.exporter.dismissError()
    }

    ScreenshotDetailSheet {
        id: screenshotSheet
        objectName: "screenshotSheet"
        presented: view.hasSelectedScreenshot
        imageFileURL: view.selectedScreenshot.imageFileURL
        formattedTimestamp: view.selectedScreenshot.formattedTimestamp
        onClosed: view.hasSelectedScreenshot = false
    }
}
