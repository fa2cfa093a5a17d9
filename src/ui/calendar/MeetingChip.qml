import QtQuick
import Corvinta.Design

// A meeting in a month cell: a small bar and the title on one line; a click, or a key once Tab
// has reached it, opens it.
//   MeetingChip { meetingId: id; title: "Weekly sync"; onOpened: ... }
Item {
    id: chip
    required property string meetingId
    required property string title
    signal opened(string meetingId)
    implicitHeight: label.implicitHeight + 4

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 3
        anchors.rightMargin: 3
        radius: 4
        color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
        border.width: 0.5
        border.color: Theme.borderLight
        Row {
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            spacing: 4
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: 10
                radius: 1.5
                color: Theme.labelPrimary
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 7
                text: chip.title
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Theme.labelPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.opened(chip.meetingId)
        onDoubleClicked: chip.opened(chip.meetingId)
    }
    KeyPressTarget {
        anchors.fill: parent
        anchors.leftMargin: 3
        anchors.rightMargin: 3
        name: chip.title
        radius: 4
        onActivated: chip.opened(chip.meetingId)
    }
}
