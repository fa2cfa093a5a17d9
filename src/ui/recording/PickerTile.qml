import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One tile of the screen picker: the preview (thumbnail or symbol) and two caption lines; the
// selected tile is outlined in the accent colour, a hovered one grows a little.
AbstractButton {
    id: tile
    required property string thumbnail
    required property string systemIcon
    required property string title
    required property string subtitle
    required property bool isSelected
    hoverEnabled: true
    implicitHeight: 90 + 6 + 34
    Accessible.name: title
    scale: hovered ? 1.02 : 1.0
    Behavior on scale { NumberAnimation { duration: Motion.springDuration(0.2, 0.8); easing: Motion.spring(0.2, 0.8) } }
    background: Item {}
    contentItem: Column {
        spacing: 6
        Rectangle {
            width: tile.width
            height: 90
            radius: 8
            color: Theme.cardBackground
            clip: true
            Image {
                objectName: "thumbnail"
                anchors.fill: parent
                visible: tile.thumbnail.length > 0
                source: tile.thumbnail
                fillMode: Image.PreserveAspectCrop
                asynchronous: false
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: tile.thumbnail.length === 0 && tile.systemIcon.length > 0
                name: tile.systemIcon
                pointSize: 22
                color: Theme.labelSecondary
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: tile.isSelected ? 2 : 0.5
                border.color: tile.isSelected ? Theme.palette.highlight : Theme.separator
            }
        }
        Column {
            width: tile.width
            spacing: 2
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 10
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            Text {
                objectName: "tileSubtitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: tile.subtitle.length > 0 && tile.subtitle !== tile.title
                text: tile.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 9
                color: Theme.labelSecondary
            }
        }
    }
}
