pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One suggested question; a click sends it.
AbstractButton {
    id: row
    required property string question
    property bool rowHovered: false

    objectName: "suggestionRow"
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
    horizontalPadding: 13
    verticalPadding: 10
    contentItem: Row {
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
            width: row.availableWidth - 14 - 9
            text: row.question
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.labelPrimary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
