import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
import Corvinta.Recording

// The floating panel's card. Collapsed: the recording dot, the live waveform, the timer and
// the chevron. Expanded: also Pause/Resume, Snap and Stop, and the note field whose text
// becomes a note of the meeting being recorded. It asks its window for the size of each
// state through `requestSize` (collapsed 236 × 68, expanded 236 × 212).
//   FloatingRecordingView { appState: state; onRequestSize: (w, h, animated) => …
//                           onKeyboardWanted: window.requestActivate() }
Item {
    id: card
    required property AppState appState
    readonly property AudioRecordingService audio: appState.audioService
    readonly property color recordingRed: Qt.rgba(1, 0.22, 0.18, 1)
    property bool isExpanded: false
    property bool noteSaved: false
    // How long the send button shows its checkmark after a save.
    property int noteSavedMs: 1400
    readonly property alias noteText: editor.text
    readonly property size collapsedSize: Qt.size(236, 68)
    readonly property size expandedSize: Qt.size(236, 212)
    signal requestSize(real width, real height, bool animated)
    // The note editor was clicked: the window must take the keyboard now (it shows without
    // taking it from the application in front).
    signal keyboardWanted()

    implicitWidth: 236
    implicitHeight: isExpanded ? 212 : 68

    RecordingViewModel {
        id: model
        appState: card.appState
    }

    // Sizes are asked for after the update that caused them.
    Component.onCompleted: sizeRequest.ask(false)
    onIsExpandedChanged: sizeRequest.ask(true)
    Timer {
        id: sizeRequest
        property bool animated: false
        function ask(animate: bool) {
            animated = animate
            restart()
        }
        interval: 0
        onTriggered: {
            const size = card.isExpanded ? card.expandedSize : card.collapsedSize
            card.requestSize(size.width, size.height, animated)
        }
    }

    function toggleExpanded() {
        isExpanded = !isExpanded
        if (!isExpanded)
            editor.focus = false
    }
    // Hands the trimmed note to the application state and empties the field.
    function saveNote() {
        const trimmed = editor.text.trim()
        if (trimmed.length === 0)
            return
        appState.addUserNote(trimmed)
        editor.text = ""
        noteSaved = true
        editor.focus = false
        saveDeadlines.push(Date.now() + noteSavedMs)
        armSavedTimer()
    }
    // Each save clears the flag 1.4 s later; a later save does not postpone an earlier one.
    property var saveDeadlines: []
    function armSavedTimer() {
        if (saveDeadlines.length === 0 || savedTimer.running)
            return
        savedTimer.interval = Math.max(0, saveDeadlines[0] - Date.now())
        savedTimer.start()
    }
    Timer {
        id: savedTimer
        onTriggered: {
            card.noteSaved = false
            card.saveDeadlines.shift()
            card.armSavedTimer()
        }
    }

    Rectangle {
        id: surface
        objectName: "panelCard"
        anchors.fill: parent
        anchors.margins: 8
        radius: card.isExpanded ? 18 : 24
        color: Qt.rgba(0.07, 0.07, 0.07, 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.11)
        clip: true
        Behavior on radius { NumberAnimation { duration: Motion.springDuration(0.36, 0.8); easing: Motion.spring(0.36, 0.8) } }

        // The header.
        Item {
            id: header
            width: parent.width
            height: 52
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                RecordingDot {
                    objectName: "recordingDot"
                    anchors.verticalCenter: parent.verticalCenter
                    isPaused: card.audio.isPaused
                }
                LiveWaveform {
                    objectName: "liveWaveform"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 20
                    levels: card.audio.audioLevels
                    isPaused: card.audio.isPaused
                    bars: 5
                }
                Text {
                    objectName: "timerLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.timerText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, card.audio.isPaused ? 0.35 : 0.88)
                }
            }
            AbstractButton {
                id: expandButton
                objectName: "expandButton"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                Accessible.name: card.isExpanded ? "Collapse" : "Expand"
                onClicked: card.toggleExpanded()
                background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.09) }
                contentItem: SymbolIcon {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    name: card.isExpanded ? "chevron.down" : "chevron.up"
                    pointSize: 8
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.5)
                }
            }
        }

        Column {
            id: expanded
            anchors.top: header.bottom
            width: parent.width
            visible: opacity > 0
            opacity: card.isExpanded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.36, 0.8); easing: Motion.spring(0.36, 0.8) } }

            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.07) }
            Row {
                id: controls
                x: 12
                width: parent.width - 24
                topPadding: 10
                bottomPadding: 10
                spacing: 10
                readonly property real buttonWidth: (width - 2 * spacing) / 3
                PanelControlButton {
                    objectName: "panel-pause"
                    width: controls.buttonWidth
                    symbol: card.audio.isPaused ? "play.fill" : "pause.fill"
                    label: card.audio.isPaused ? "Resume" : "Pause"
                    onClicked: model.togglePause()
                }
                PanelControlButton {
                    objectName: "panel-snap"
                    width: controls.buttonWidth
                    symbol: "camera.fill"
                    label: "Snap"
                    tip: "Capture a screenshot now and save it to the meeting"
                    onClicked: card.appState.captureSnapshot()
                }
                PanelControlButton {
                    objectName: "panel-stop"
                    width: controls.buttonWidth
                    symbol: "stop.fill"
                    label: "Stop"
                    fill: card.recordingRed
                    onClicked: card.appState.stopRecordingAndProcess()
                }
            }
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.07) }
            Row {
                id: noteRow
                x: 14
                width: parent.width - 28
                topPadding: 10
                bottomPadding: 10
                spacing: 8
                SymbolIcon {
                    topPadding: 3
                    name: "pencil"
                    pointSize: 9
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
                Item {
                    width: noteRow.width - 8 * 2 - 26 - 14
                    height: Math.min(56, Math.max(28, editor.implicitHeight))
                    Text {
                        objectName: "notePlaceholder"
                        visible: editor.text.length === 0
                        text: "Add a note…"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.28)
                        topPadding: editor.topPadding
                        leftPadding: editor.leftPadding
                    }
                    Flickable {
                        id: noteScroll
                        anchors.fill: parent
                        contentHeight: editor.implicitHeight
                        clip: true
                        flickableDirection: Flickable.VerticalFlick
                        TextArea.flickable: TextArea {
                            id: editor
                            objectName: "noteEditor"
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font.pixelSize: 12
                            color: "white"
                            padding: 2
                            background: null
                            onPressed: card.keyboardWanted()
                            Keys.onReturnPressed: event => {
                                if (event.modifiers & Qt.ShiftModifier) {
                                    event.accepted = false
                                    return
                                }
                                card.saveNote()
                                event.accepted = true
                            }
                            Keys.onEnterPressed: event => {
                                if (event.modifiers & Qt.ShiftModifier) {
                                    event.accepted = false
                                    return
                                }
                                card.saveNote()
                                event.accepted = true
                            }
                        }
                    }
                }
                AbstractButton {
                    id: sendButton
                    objectName: "sendNoteButton"
                    readonly property bool blank: editor.text.trim().length === 0
                    width: 26
                    height: 26
                    enabled: !blank
                    Accessible.name: "Save Note"
                    onClicked: card.saveNote()
                    background: Rectangle {
                        radius: 13
                        color: sendButton.blank ? Qt.rgba(1, 1, 1, 0.08)
                                                : card.noteSaved ? Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.7)
                                                                 : card.recordingRed
                        Behavior on color { ColorAnimation { duration: Motion.springDuration(0.2, 0.825) } }
                    }
                    contentItem: SymbolIcon {
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        name: card.noteSaved ? "checkmark" : "arrow.up"
                        pointSize: 8
                        font.bold: true
                        color: "white"
                    }
                }
            }
        }
    }
}
