pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// The assistant screen's title row: the history toggle, the mark and name, "New" while the
// conversation has messages, and the model status.
//   OrblyHeaderBar { agent: …; historyOpen: …; hasMessages: …; onToggleHistory: …; onNewChat: … }
Rectangle {
    id: header
    required property OrblyAgentService agent
    required property bool historyOpen
    required property bool hasMessages
    signal toggleHistory()
    signal newChat()

    implicitHeight: row.implicitHeight + 24
    color: Theme.material

    component CapsuleButton: AbstractButton {
        id: capsule
        property string symbol
        property string label
        property color tint: Theme.labelSecondary
        property color fill: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
        horizontalPadding: 9
        verticalPadding: 5
        background: Rectangle { radius: height / 2; color: capsule.fill }
        contentItem: Row {
            spacing: 5
            SymbolIcon {
                name: capsule.symbol
                pointSize: 8
                color: capsule.tint
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: capsule.label
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: capsule.tint
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 10

        CapsuleButton {
            id: historyToggle
            objectName: "historyToggle"
            symbol: header.historyOpen ? "sidebar.left" : "clock.arrow.circlepath"
            label: header.historyOpen ? "Hide" : "History"
            tint: header.historyOpen ? Theme.orange : Theme.labelSecondary
            fill: header.historyOpen ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)
                                     : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
            PlainToolTip {
                visible: historyToggle.hovered
                text: header.historyOpen ? "Close history" : "Chat history"
            }
            onClicked: header.toggleHistory()
        }
        Row {
            spacing: 8
            OrblyAvatar {
                diameter: 28
                symbolSize: 12
                shadowOpacity: 0.35
                shadowRadius: 4
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                spacing: 1
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: "Orbly"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: Theme.labelPrimary
                }
                Text {
                    text: "Meeting Intelligence"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Theme.labelSecondary
                }
            }
        }
        Item { Layout.fillWidth: true }
        CapsuleButton {
            objectName: "newChatButton"
            visible: header.hasMessages
            symbol: "square.and.pencil"
            label: "New"
            onClicked: header.newChat()
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        ModelStatusBadge { agent: header.agent }
    }
}
