import QtQuick
import Qt5Compat.GraphicalEffects

// The animated orb with a caption, shown while a local model works.
//   LiquidOrbLoader { text: "Extracting notes…" }
Column {
    id: root
    property string text
    property real pulse: 1.0
    property real spin: 0
    // The endless animations; off only where a still picture is wanted.
    property bool animating: true
    readonly property alias outerScale: outer.scale
    readonly property alias innerScale: inner.scale
    spacing: 24

    Item {
        width: 80
        height: 80
        anchors.horizontalCenter: parent.horizontalCenter
        Rectangle {
            id: outer
            anchors.centerIn: parent
            width: 80; height: 80; radius: 40
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
            scale: root.pulse
            layer.enabled: true
            layer.effect: FastBlur { radius: 10 }
        }
        Rectangle {
            id: inner
            anchors.centerIn: parent
            width: 60; height: 60; radius: 30
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3)
            rotation: root.spin
            scale: 2 - root.pulse
            layer.enabled: true
            layer.effect: FastBlur { radius: 5 }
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
        font.pointSize: 13
        font.weight: Font.DemiBold
        color: Theme.labelSecondary
    }

    SequentialAnimation on pulse {
        running: root.animating
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 1.2; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.2; to: 1.0; duration: 1500; easing.type: Easing.InOutQuad }
    }
    NumberAnimation on spin {
        running: root.animating
        from: 0; to: 360; duration: 4000; loops: Animation.Infinite
    }
}
