import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// The floating recording panel, 236 × 68, above every window while a recording runs.
Window {
    id: panel
    required property AppState appState
    width: 236
    height: 68
    color: "transparent"

    GlassCardModifier {
        anchors.fill: parent
        cornerRadius: 18
        elevated: true
    }
    DragHandler { target: null; onActiveChanged: if (active) panel.startSystemMove() }
    Row {
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            width: 10; height: 10; radius: 5
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.recordingRed
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            readonly property int seconds: Math.floor(panel.appState.audioService.recordingDuration)
            text: Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0")
            textFormat: Text.PlainText
            font.pointSize: 15
            font.family: "monospace"
            color: Theme.labelPrimary
        }
        LiquidButtonStyle {
            anchors.verticalCenter: parent.verticalCenter
            isPrimary: true
            text: "Stop & Process"
            onClicked: panel.appState.stopRecordingAndProcess()
        }
    }
}
