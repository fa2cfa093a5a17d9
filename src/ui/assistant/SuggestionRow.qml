import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One suggested question; a click sends it.
AbstractButton {
    id: row
    required property string question
    property bool rowHovered: false

    objectName: "suggestionRow"
    padding: 0
    implicitHeight: content.implicitHeight + 20
    HoverHandler { onHoveredChanged: row.rowHovered = hovered }

    background: Rectangle {
        radius: 10
        color: row.rowHovered ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.07)
                              : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.04)
        border.width: 1
        border.color: row.rowHovered ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.2)
                                     : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
        Behavior on color { ColorAnimation { duration: 90; easing.type: Easing.OutQuad } }
    }
    contentItem: Item {
        Row {
            id: content
            x: 13
            y: 10
            width: parent.width - 26
            spacing: 9
            SymbolIcon {
                width: 14
                name: "arrow.up.right"
                pointSize: 8
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                color: row.rowHovered ? Theme.orange : Theme.labelSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "suggestionText"
                width: content.width - 14 - 9
                text: row.question
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.labelPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
