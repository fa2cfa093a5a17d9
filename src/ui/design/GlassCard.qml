import QtQuick

// A card container: content padded on every edge over a layered glass surface with a
// hairline and two soft shadows. clipContent clips the content to the rounded shape.
//   GlassCard { padding: 16; cornerRadius: 14; Text { text: "Hello" } }
Item {
    id: root
    property real padding: 16
    property real cornerRadius: 14
    property bool clipContent: false
    default property alias content: contentItem.data

    implicitWidth: contentItem.childrenRect.width + 2 * padding
    implicitHeight: contentItem.childrenRect.height + 2 * padding

    SoftShadow {
        anchors.fill: parent
        surfaceRadius: root.cornerRadius
        shadowRadius: 12
        offsetY: 4
        shadowColor: Qt.rgba(0, 0, 0, 0.07)
    }
    SoftShadow {
        anchors.fill: parent
        surfaceRadius: root.cornerRadius
        shadowRadius: 1
        offsetY: 1
        shadowColor: Qt.rgba(0, 0, 0, 0.05)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.material
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: Theme.deepGlass
        }
    }
    ClippedContent {
        anchors.fill: parent
        radius: root.clipContent ? root.cornerRadius : 0
        clip: root.clipContent
        Item {
            id: contentItem
            anchors.fill: parent
            anchors.margins: root.padding
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.color: Theme.borderSubtle
        border.width: 0.75
    }
}
