import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One navigation row of the sidebar: a button that Tab reaches and Space or Enter presses.
AbstractButton {
    id: row
    property string label
    // The symbol names (AbstractButton already has an `icon`).
    property string symbol
    property string activeSymbol
    property string badge: ""
    property bool isSelected: false
    readonly property bool isHovered: hovered

    text: label
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitHeight: 36
    implicitWidth: 200
    padding: 8
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: isSelected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 8
        color: row.isSelected ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)
             : row.isHovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
             : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: Theme.borderFocus
        Behavior on color { ColorAnimation { duration: 100; easing.type: Easing.OutQuad } }
    }
    contentItem: Item {
        implicitHeight: 20
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 9
            SymbolIcon {
                width: 20
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                name: row.isSelected ? row.activeSymbol : row.symbol
                pointSize: 14
                font.weight: row.isSelected ? Font.DemiBold : Font.Normal
                color: row.isSelected ? Theme.orange : Theme.labelSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                textFormat: Text.PlainText
                font.pointSize: 14
                font.weight: row.isSelected ? Font.DemiBold : Font.Normal
                color: row.isSelected ? Theme.labelPrimary : Theme.labelSecondary
            }
        }
        Text {
            objectName: "badge"
            visible: row.badge.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.badge
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.DemiBold
            color: row.isSelected ? Theme.orange : Theme.labelSecondary
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
