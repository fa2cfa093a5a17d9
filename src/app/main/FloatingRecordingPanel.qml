import QtQuick
import QtQuick.Controls.Basic
import Corvinta.Shell

// The floating recording panel, 236 × 68, above every window while a recording runs.
Window {
    id: panel
    required property var appState
    width: 236
    height: 68
    color: "transparent"

    function place() {
        var area = panel.screen ? panel.screen.desktopAvailableWidth : 0
        if (!panel.screen)
            return
        x = panel.screen.virtualX + panel.screen.desktopAvailableWidth - 252
        y = panel.screen.virtualY + panel.screen.desktopAvailableHeight - 32 - height
    }
    Component.onCompleted: place()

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
            readonly property int seconds: panel.appState.audioService ? Math.floor(panel.appState.audioService.recordingDuration) : 0
            text: Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0")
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
