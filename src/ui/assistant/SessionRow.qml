pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One saved chat in the history: its title (or creation time) and last update; the delete
// button while the pointer is over it, and "Delete" in its context menu.
AbstractButton {
    id: row
    required property string sessionId
    required property string displayTitle
    required property string timeText
    required property bool isActive
    property bool rowHovered: false
    signal selectRequested(string id)
    signal deleteRequested(string id)

    objectName: "sessionRow"
    onClicked: selectRequested(sessionId)

    HoverHandler { onHoveredChanged: row.rowHovered = hovered }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    Menu {
        id: contextMenu
        objectName: "sessionMenu"
        DestructiveMenuItem {
            objectName: "menuDelete"
            text: qsTr("Delete")
            onTriggered: row.deleteRequested(row.sessionId)
        }
    }

    background: Rectangle {
        radius: 8
        color: row.isActive ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)
             : row.rowHovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
             : "transparent"
        Behavior on color { ColorAnimation { duration: 80; easing.type: Easing.OutQuad } }
    }
    horizontalPadding: 10
    verticalPadding: 7
    contentItem: Row {
        spacing: 8
        SymbolIcon {
            width: 14
            name: "bubble.left"
            pointSize: 8
            horizontalAlignment: Text.AlignHCenter
            color: row.isActive ? Theme.orange : Theme.labelSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            width: row.availableWidth - 14 - 8 - (row.rowHovered ? 16 + 8 : 0)
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "sessionTitle"
                width: parent.width
                text: row.displayTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 12
                font.weight: row.isActive ? Font.DemiBold : Font.Normal
                color: row.isActive ? Theme.labelPrimary : Theme.labelSecondary
            }
            Text {
                objectName: "sessionTime"
                text: row.timeText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Theme.labelTertiary
            }
        }
        AbstractButton {
            objectName: "sessionDelete"
            visible: row.rowHovered
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            // (Inside the row's contentItem, which takes no ids.)
            PlainToolTip { visible: (parent as AbstractButton)?.hovered ?? false; text: qsTr("Delete") }
            onClicked: row.deleteRequested(row.sessionId)
            contentItem: SymbolIcon {
                name: "xmark"
                pointSize: 7
                font.weight: Font.DemiBold
                color: Theme.labelTertiary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
