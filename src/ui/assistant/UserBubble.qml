pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// A question at the trailing edge on an orange gradient, shown verbatim and selectable.
//   UserBubble { width: parent.width; text: content }
Item {
    id: bubble
    required property string text
    property real leadingSpace: 60
    property real fontSize: 14
    property real paddingX: 14
    property real paddingY: 10
    property real radius: 16
    property real gradientEndOpacity: 0.8
    property real shadowOpacity: 0.25
    property real shadowRadius: 5
    property real shadowOffsetY: 3

    implicitHeight: card.height

    SoftShadow {
        anchors.fill: card
        surfaceRadius: bubble.radius
        shadowRadius: bubble.shadowRadius
        offsetY: bubble.shadowOffsetY
        shadowColor: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, bubble.shadowOpacity)
    }
    Rectangle {
        id: card
        objectName: "userCard"
        anchors.right: parent.right
        width: Math.min(textItem.implicitWidth, bubble.width - bubble.leadingSpace - 2 * bubble.paddingX)
               + 2 * bubble.paddingX
        height: textItem.height + 2 * bubble.paddingY
        radius: bubble.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.orange }
            GradientStop {
                position: 1
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, bubble.gradientEndOpacity)
            }
        }
        TextEdit {
            id: textItem
            objectName: "userText"
            x: bubble.paddingX
            y: bubble.paddingY
            width: card.width - 2 * bubble.paddingX
            text: bubble.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: bubble.fontSize
            color: "white"
        }
    }
}
