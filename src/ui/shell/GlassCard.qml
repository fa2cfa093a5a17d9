import QtQuick
import Qt5Compat.GraphicalEffects

// A card container: content padded on every edge over a layered glass surface with a
// hairline and two soft shadows.
//   GlassCard { padding: 16; cornerRadius: 14; Text { text: "Hello" } }
Item {
    id: root
    property real padding: 16
    property real cornerRadius: 14
    default property alias content: contentItem.data

    implicitWidth: contentItem.childrenRect.width + 2 * padding
    implicitHeight: contentItem.childrenRect.height + 2 * padding

    RectangularGlow {
        anchors.fill: base
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        glowRadius: 6
        cornerRadius: root.cornerRadius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.07)
    }
    RectangularGlow {
        anchors.fill: base
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        glowRadius: 1
        cornerRadius: root.cornerRadius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.05)
    }
    Rectangle {
        id: base
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.material
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: Theme.deepGlass
            border.color: Theme.borderSubtle
            border.width: 0.75
        }
    }
    Item {
        id: contentItem
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
