import QtQuick
import Qt5Compat.GraphicalEffects

// The glass look behind any content: material, rounded clip, hairline and one shadow
// (elevated: radius 20, 6 down, opacity 0.10; flat: radius 8, 2 down, opacity 0.06).
// Content placed inside is clipped to the rounded shape.
//   GlassCardModifier { cornerRadius: 12; elevated: true; Text { … } }
Item {
    id: root
    property real cornerRadius: 12
    property bool elevated: false
    default property alias content: clip.content

    readonly property real shadowRadius: elevated ? 20 : 8
    readonly property real shadowOffsetY: elevated ? 6 : 2
    readonly property real shadowOpacity: elevated ? 0.10 : 0.06

    SoftShadow {
        anchors.fill: parent
        surfaceRadius: root.cornerRadius
        shadowRadius: root.shadowRadius
        offsetY: root.shadowOffsetY
        shadowColor: Qt.rgba(0, 0, 0, root.shadowOpacity)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.material
    }
    ClippedContent {
        id: clip
        anchors.fill: parent
        radius: root.cornerRadius
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.color: Theme.borderLight
        border.width: 0.75
    }
}
