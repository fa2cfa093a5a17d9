import QtQuick
import Qt5Compat.GraphicalEffects

// The animated orb with a caption, shown while a local model works. The outer circle swings
// between scale 1.0 and 1.2 (1.5 s each way) while the inner one shrinks as much and turns
// once every 4 s; the animations run only while the loader is visible and start afresh each
// time it shows.
//   LiquidOrbLoader { text: "Extracting notes…" }
Column {
    id: root
    property string text
    property real pulse: 1.0
    // The inner circle's turn in degrees (named apart from Item.rotation, which turns the whole loader).
    property real spin: 0
    // Off where a still picture is wanted.
    property bool animating: true
    readonly property bool running: animating && visible
    readonly property alias outerScale: outer.scale
    readonly property alias innerScale: inner.scale
    spacing: 24

    onRunningChanged: if (!running) { pulse = 1.0; spin = 0 }

    Item {
        width: 80
        height: 80
        anchors.horizontalCenter: parent.horizontalCenter
        // Each circle sits in a box wider than itself by its blur on every side, so the blur
        // fades out inside the box instead of being cut at the circle's edge.
        Item {
            id: outer
            objectName: "outerCircle"
            anchors.centerIn: parent
            width: 80 + 2 * 10 * 2; height: width
            scale: root.pulse
            layer.enabled: true
            layer.effect: FastBlur { radius: 10 }
            Rectangle {
                anchors.centerIn: parent
                width: 80; height: 80; radius: 40
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
            }
        }
        Item {
            id: inner
            objectName: "innerCircle"
            anchors.centerIn: parent
            width: 60 + 2 * 5 * 2; height: width
            rotation: root.spin
            scale: 2 - root.pulse
            layer.enabled: true
            layer.effect: FastBlur { radius: 5 }
            Rectangle {
                anchors.centerIn: parent
                width: 60; height: 60; radius: 30
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3)
            }
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: "sparkles"
            pointSize: 22
            color: Theme.accent
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.text
        textFormat: Text.PlainText
        font.pointSize: 13
        font.weight: Font.DemiBold
        color: Theme.labelSecondary
    }

    SequentialAnimation {
        running: root.running
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "pulse"; from: 1.0; to: 1.2; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "pulse"; from: 1.2; to: 1.0; duration: 1500; easing.type: Easing.InOutQuad }
    }
    NumberAnimation {
        running: root.running
        target: root; property: "spin"
        from: 0; to: 360; duration: 4000; loops: Animation.Infinite
    }
}
