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
    function isActiveLink(id: string): bool {
        return activeSection === id && !showOrbly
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

        // The header.
        Rectangle {
            objectName: "docHeader"
            Layout.fillWidth: true
            implicitHeight: headerColumn.implicitHeight
            color: Theme.material
            Column {
                id: headerColumn
                width: parent.width
                spacing: 0
                Item { width: 1; height: 16 }
                RowLayout {
                    objectName: "metaRow"
                    x: 28
                    width: parent.width - 56
                    spacing: 5
                    SymbolIcon { name: "calendar"; pointSize: 10; color: Theme.labelTertiary }
                    Text {
                        objectName: "dateLabel"
                        text: doc.dateText
                        textFormat: Text.PlainText
                        font.pointSize: 11
                        font.weight: Font.Medium
                        color: Theme.labelSecondary
                    }
                    MetaDot {}
                    SymbolIcon { name: "clock"; pointSize: 10; color: Theme.labelTertiary }
                    Text {
                        objectName: "durationLabel"
                        text: doc.durationText
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pointSize: 11
                        font.weight: Font.Medium
                        color: Theme.labelSecondary
                    }
                    MetaDot { visible: doc.hasTranscript }
                    SymbolIcon { visible: doc.hasTranscript; name: "text.alignleft"; pointSize: 10; color: Theme.labelTertiary }
                    Text {
                        objectName: "wordCountLabel"
                        visible: doc.hasTranscript
                        text: doc.wordCountText
                        textFormat: Text.PlainText
                        font.pointSize: 11
                        font.weight: Font.Medium
                        color: Theme.labelSecondary
                    }
                    Item { Layout.fillWidth: true; implicitHeight: 1 }
                    // The text-size stepper.
                    Rectangle {
                        objectName: "textSizeStepper"
                        implicitWidth: stepper.implicitWidth + 8
                        implicitHeight: stepper.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(Theme.labelQuaternary.r, Theme.labelQuaternary.g, Theme.labelQuaternary.b,
                                       Theme.labelQuaternary.a * 0.6)
                        Row {
                            id: stepper
                            anchors.centerIn: parent
                            spacing: 2
                            StepButton {
                                objectName: "smallerTextButton"
                                symbol: "minus"
                                enabled: view.textSizeStep > 0
                                onClicked: view.textSizeStep = Math.max(view.textSizeStep - 1, 0)
                            }
                            Text {
                                objectName: "sizePreview"
                                width: 20
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: Text.AlignHCenter
                                text: "A"
                                textFormat: Text.PlainText
                                color: Theme.orange
                                font.weight: Font.DemiBold
                                font.pointSize: 9 + 1.5 * view.textSizeStep
                                Behavior on font.pointSize { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
                            }
                            StepButton {
                                objectName: "largerTextButton"
                                symbol: "plus"
                                enabled: view.textSizeStep < 3
                                onClicked: view.textSizeStep = Math.min(view.textSizeStep + 1, 3)
                            }
                        }
                    }
                    // "AI notes ready".
                    Rectangle {
                        objectName: "notesMark"
                        visible: doc.notesMarkShown
                        implicitWidth: markRow.implicitWidth + 16
                        implicitHeight: markRow.implicitHeight + 6
                        radius: height / 2
                        color: Theme.orangeSoft
                        Row {
                            id: markRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; pointSize: 10; font.weight: Font.DemiBold; color: Theme.orange }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "AI notes ready"
                                textFormat: Text.PlainText
                                font.pointSize: 11
                                font.weight: Font.DemiBold
                                color: Theme.orange
                            }
                        }
                    }
                }
                Item { width: 1; height: 6 }
                TextEdit {
                    objectName: "titleLabel"
                    x: 28
                    width: parent.width - 56
                    text: doc.title
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pointSize: 26
                    font.weight: Font.Bold
                    color: Theme.labelPrimary
                }
                Item { objectName: "titleBottomInset"; width: 1; height: player.hasAudio ? 12 : 18 }
                AudioPreviewBar {
                    objectName: "audioBar"
                    visible: player.hasAudio
                    x: 28
                    width: parent.width - 56
                    height: visible ? implicitHeight : 0
                    player: player
                }
                Item { width: 1; height: player.hasAudio ? 12 : 0 }
                Rectangle {
                    width: parent.width
                    height: 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.7) }
                        GradientStop { position: 1.0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0) }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // The contents rail.
            Rectangle {
                id: rail
                objectName: "rail"
                // 168 wide, or as wide as its longest label needs in the system's font.
                Layout.preferredWidth: Math.max(168, links.widestLink + 16, chatToggle.neededWidth + 16)
                Layout.fillHeight: true
                color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.016)
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Text {
                        Layout.leftMargin: 16
                        Layout.topMargin: 18
                        Layout.bottomMargin: 10
                        text: "CONTENTS"
                        textFormat: Text.PlainText
                        font.pointSize: 9
                        font.weight: Font.Bold
                        font.letterSpacing: 1
                        color: Theme.labelTertiary
                    }
                    // The links scroll when the rail is shorter than they are (a header grown
                    // by a long title), so the chat toggle stays at the rail's foot.
                    Flickable {
                        objectName: "railLinks"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        contentHeight: links.height
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        ScrollBar.vertical: ScrollBar { policy: links.height > parent.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                    Column {
                        id: links
                        x: 8
                        width: parent.width - 16
                        spacing: 2
                        readonly property real widestLink: Math.max(0, ...Array.from(children, link => link.implicitWidth))
                        RailLink { objectName: "rail_notes"; width: parent.width; label: "Meeting Notes"; icon: "list.bullet.clipboard"; active: view.isActiveLink("notes"); onClicked: view.chooseSection("notes") }
                        RailLink { objectName: "rail_summary"; visible: doc.showsSummary; width: parent.width; label: "Summary"; icon: "sparkles"; active: view.isActiveLink("summary"); onClicked: view.chooseSection("summary") }
                        RailLink { objectName: "rail_userNotes"; visible: doc.showsUserNotes; width: parent.width; label: "Your Notes"; icon: "pencil.and.scribble"; active: view.isActiveLink("userNotes"); onClicked: view.chooseSection("userNotes") }
                        RailLink { objectName: "rail_screenshots"; visible: doc.showsScreenshots; width: parent.width; label: "Screenshots"; icon: "photo.stack"; active: view.isActiveLink("screenshots"); onClicked: view.chooseSection("screenshots") }
                        RailLink { objectName: "rail_visualWalk"; visible: doc.showsScreenshots; width: parent.width; label: "Visual Walk"; icon: "play.square.stack"; beta: true; active: view.isActiveLink("visualWalk"); onClicked: view.chooseSection("visualWalk") }
                        RailLink { objectName: "rail_transcript"; visible: doc.showsTranscript; width: parent.width; label: "Transcript"; icon: "waveform"; active: view.isActiveLink("transcript"); onClicked: view.chooseSection("transcript") }
                    }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        implicitHeight: 1
                        color: Theme.separator
                    }
                    // The chat toggle.
                    Item {
                        id: chatToggle
                        objectName: "chatToggle"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        Layout.bottomMargin: 12
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        implicitHeight: toggleRow.implicitHeight + 20
                        readonly property string label: view.showOrbly ? "Back to Notes" : "Ask Orbly"
                        // Either label fits, so the rail keeps its width when the label changes.
                        readonly property real neededWidth: 12 + 24 + 9 + Math.max(askMetrics.advanceWidth, backMetrics.advanceWidth) + 12
                        TextMetrics { id: askMetrics; font: chatToggleLabel.font; text: "Ask Orbly" }
                        TextMetrics { id: backMetrics; font: chatToggleLabel.font; text: "Back to Notes" }
                        Accessible.role: Accessible.Button
                        Accessible.name: label
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.08)
                            border.width: 1
                            border.color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.18)
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            visible: view.showOrbly
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0.0; color: Theme.orange }
                                GradientStop { position: 1.0; color: Theme.orangeGlowEnd }
                            }
                        }
                        Row {
                            id: toggleRow
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 9
                            Rectangle {
                                width: 24
                                height: 24
                                radius: 12
                                color: view.showOrbly ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: "sparkles"
                                    pointSize: 10
                                    font.weight: Font.Bold
                                    color: view.showOrbly ? "white" : Theme.orange
                                }
                            }
                            Text {
                                id: chatToggleLabel
                                objectName: "chatToggleLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: chatToggle.label
                                textFormat: Text.PlainText
                                font.pointSize: 12
                                font.weight: Font.DemiBold
                                color: view.showOrbly ? "white" : Theme.orange
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: view.showOrbly = !view.showOrbly
                        }
                    }
                }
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
