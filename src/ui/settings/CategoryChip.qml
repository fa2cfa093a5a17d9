import QtQuick
import QtQuick.Controls
import Corvinta.Design

// A selectable kind of feedback: symbol and label on a capsule, accent-coloured when chosen.
AbstractButton {
    id: chip
    property string label
    property string symbol
    property bool isSelected: false

    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7
    Accessible.name: label
    Accessible.checked: isSelected

    contentItem: Row {
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.symbol
            pointSize: 11
            font.weight: Font.DemiBold
            color: chip.isSelected ? Theme.orange : Theme.labelSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.Medium
            color: chip.isSelected ? Theme.orange : Theme.labelSecondary
        }
    }
    background: Rectangle {
        radius: height / 2
        color: chip.isSelected ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.18)
                               : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.06)
        border.color: chip.isSelected ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.6) : Theme.borderSubtle
        border.width: chip.isSelected ? 1 : 0.75
    }
}
