import QtQuick
import Qt5Compat.GraphicalEffects

// The glass look behind any content: material, rounded clip, hairline and one shadow
// (elevated: radius 20, 6 down, opacity 0.10; flat: radius 8, 2 down, opacity 0.06).
Item {
    id: root
    property real cornerRadius: 12
    property bool elevated: false

    readonly property real shadowRadius: elevated ? 20 : 8
    readonly property real shadowOffsetY: elevated ? 6 : 2
    readonly property real shadowOpacity: elevated ? 0.10 : 0.06

    RectangularGlow {
        anchors.fill: surface
        anchors.topMargin: root.shadowOffsetY
        anchors.bottomMargin: -root.shadowOffsetY
        glowRadius: root.shadowRadius / 2
        spread: 0
        cornerRadius: root.cornerRadius + glowRadius
        color: Qt.rgba(0, 0, 0, root.shadowOpacity)
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.material
        border.color: Theme.borderLight
        border.width: 0.75
    }
}
