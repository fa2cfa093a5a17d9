import QtQuick

// The panel's recording dot: red with a glow and a ring that pulses (one beat every 2.24 s),
// a still grey point while paused.
//   RecordingDot { isPaused: audio.isPaused }
Item {
    id: dot
    required property bool isPaused
    readonly property color recordingRed: Qt.rgba(1, 0.22, 0.18, 1)
    // Redrawn at most every 0.05 s; pulse runs between 0 and 1.
    property real pulse: 0
    implicitWidth: 20
    implicitHeight: 20

    Timer {
        interval: 50
        repeat: true
        running: dot.visible
        onTriggered: dot.pulse = dot.isPaused ? 0 : Math.sin(2.8 * Date.now() / 1000) * 0.5 + 0.5
    }
    Rectangle {
        objectName: "ring"
        anchors.centerIn: parent
        width: 20; height: 20; radius: 10
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(dot.recordingRed.r, dot.recordingRed.g, dot.recordingRed.b, dot.isPaused ? 0 : dot.pulse * 0.35)
        scale: dot.isPaused ? 0.9 : dot.pulse * 0.25 + 0.9
    }
    Rectangle {
        anchors.centerIn: parent
        width: 12; height: 12; radius: 6
        visible: !dot.isPaused
        color: Qt.rgba(dot.recordingRed.r, dot.recordingRed.g, dot.recordingRed.b, 0.3)
    }
    Rectangle {
        objectName: "dotCore"
        anchors.centerIn: parent
        width: 8; height: 8; radius: 4
        color: dot.isPaused ? Qt.rgba(1, 1, 1, 0.35) : dot.recordingRed
    }
}
