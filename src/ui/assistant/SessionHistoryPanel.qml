pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import Corvinta.Design

// The saved chats, most recently updated first, with "New chat". Deleting happens at once,
// without asking, and keeps the panel open.
//   SessionHistoryPanel { chat: …; onSelectSession: (id) => …; onNewChat: … }
VisualEffectView {
    id: panel
    required property OrblyChatViewModel chat
    signal selectSession(string id)
    signal newChat()

    objectName: "historyPanel"
    material: VisualEffectView.Sidebar

    Column {
        id: header
        width: parent.width
        Item {
            width: parent.width
            height: 24 + Math.max(title.implicitHeight, newButton.implicitHeight)
            Text {
                id: title
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Chats")
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            AbstractButton {
                id: newButton
                objectName: "historyNewChat"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 20
                implicitHeight: 20
                PlainToolTip { visible: newButton.hovered; text: qsTr("New chat") }
                onClicked: panel.newChat()
                contentItem: SymbolIcon {
                    name: "square.and.pencil"
                    pointSize: 10
                    font.weight: Font.Medium
                    color: Theme.orange
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.separator }
    }

    Text {
        objectName: "noPastChats"
        visible: panel.chat.sessions.count === 0
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: qsTr("No past chats")
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Theme.labelTertiary
    }
    ListView {
        id: sessionList
        objectName: "sessionList"
        visible: panel.chat.sessions.count > 0
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        topMargin: 6
        bottomMargin: 6
        leftMargin: 6
        rightMargin: 6
        spacing: 2
        clip: true
        model: panel.chat.sessions
        ScrollBar.vertical: ScrollBar { }
        delegate: SessionRow {
            width: sessionList.width - 12
            onSelectRequested: (id) => panel.selectSession(id)
            onDeleteRequested: (id) => panel.chat.deleteSession(id)
        }
    }
}
