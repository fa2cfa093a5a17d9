import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One meeting on the day or week grid: its title and, when the block is tall enough, its
// duration; placed by the overlap layout; hover lifts it, a right click offers deletion. A
// click, or Space, Return or Enter once Tab has reached it, opens it.
//   MeetingBlock { meetingId: model.meetingId; title: model.title; ... onOpened: ... }
Item {
    id: block
    required property string meetingId
    required property string title
    required property string durationText
    required property bool showsDuration
    required property real blockX
    required property real blockY
    required property real blockWidth
    required property real blockHeight
    signal opened(string meetingId)
    signal deleteRequested(string meetingId, string title)

    readonly property bool isHovered: hover.hovered
    x: blockX
    y: blockY
    width: blockWidth
    height: blockHeight
    scale: isHovered ? 1.015 : 1
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }

    // Shadow: stronger while hovered.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 5
        color: "black"
        opacity: block.isHovered ? 0.1 : 0.04
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 5
        color: Theme.material
        clip: true
        Rectangle {
            anchors.fill: parent
            radius: 5
            color: Theme.cardBackground
            opacity: 0.55
        }
        Rectangle {
            width: 2.5
            height: parent.height
            radius: 2
            color: Theme.labelPrimary
            opacity: 0.6
        }
        Column {
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: 2
            clip: true
            Text {
                width: parent.width
                text: block.title
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Text {
                visible: block.showsDuration
                text: block.durationText
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Theme.labelSecondary
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 5
            color: "transparent"
            border.width: 0.75
            border.color: Theme.separator
        }
    }

    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? menu.popup() : block.opened(block.meetingId)
        onDoubleClicked: block.opened(block.meetingId)
    }
    KeyPressTarget {
        anchors.fill: parent
        name: block.title
        radius: 5
        onActivated: block.opened(block.meetingId)
    }
    Menu {
        id: menu
        DestructiveMenuItem {
            objectName: "deleteMeetingItem"
            text: "Delete Meeting"
            onTriggered: block.deleteRequested(block.meetingId, block.title)
        }
    }
}
