import QtQuick
import QtQuick.Controls
import Corvinta.Design

// A footer button of the sidebar, full width; Tab reaches it, Space or Enter presses it.
AbstractButton {
    id: button
    // The symbol names (AbstractButton already has an `icon`).
    property string symbol
    property string label
    property bool accent: false
    readonly property bool isHovered: hovered

    text: label
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitHeight: 40
    leftPadding: 14
    rightPadding: 14
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        color: button.isHovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
                                : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.borderFocus
    }
    contentItem: Item {
        implicitHeight: 20
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            SymbolIcon {
                width: 20
                horizontalAlignment: Text.AlignHCenter
                name: button.symbol
                pointSize: 13
                color: button.accent ? Theme.orange : Theme.labelSecondary
            }
            Text {
                text: button.label
                textFormat: Text.PlainText
                font.pointSize: 12
                color: button.accent ? Theme.labelPrimary : Theme.labelSecondary
            }
        }
        SymbolIcon {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            pointSize: 10
            color: Theme.labelQuaternary
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
