pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One day of the month grid: the day number (red circle for today), its first two meeting
// chips and "+n more", which opens the day's list. A click selects the day; a double click
// opens it in the day view. Blank cells do nothing.
//   MonthCell { julianDay: ...; chipIds: [...]; chipTitles: [...]; moreCount: 3 }
Item {
    id: cell
    required property int julianDay
    required property bool hasDate
    required property int dayNumber
    required property bool isToday
    required property list<string> chipIds
    required property list<string> chipTitles
    required property int moreCount
    signal selected(int julianDay)
    signal drilledDown(int julianDay)
    signal meetingOpened(string meetingId)
    signal moreRequested(int julianDay, Item anchorItem)

    Rectangle {
        anchors.fill: parent
        color: cell.isToday ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.04)
                            : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        enabled: cell.hasDate
        onClicked: cell.selected(cell.julianDay)
        onDoubleClicked: cell.drilledDown(cell.julianDay)
    }
    Column {
        anchors.fill: parent
        spacing: 2
        Item {
            width: parent.width
            height: 32
            Item {
                x: 5
                y: 5
                width: 22
                height: 22
                Rectangle { anchors.fill: parent; radius: 11; color: Theme.red; visible: cell.isToday }
                Text {
                    anchors.centerIn: parent
                    visible: cell.hasDate
                    text: cell.dayNumber
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: cell.isToday ? Font.Bold : Font.Normal
                    color: cell.isToday ? "white" : Theme.labelPrimary
                }
            }
        }
        Repeater {
            model: cell.chipIds.length
            MeetingChip {
                required property int index
                width: cell.width
                meetingId: cell.chipIds[index]
                title: cell.chipTitles[index]
                onOpened: (id) => cell.meetingOpened(id)
            }
        }
        Text {
            id: more
            objectName: "moreButton"
            visible: cell.moreCount > 0
            leftPadding: 5
            rightPadding: 5
            text: "+" + cell.moreCount + " more"
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.labelPrimary
            opacity: 0.5
            MouseArea { anchors.fill: parent; onClicked: cell.moreRequested(cell.julianDay, more) }
            KeyPressTarget {
                anchors.fill: parent
                name: more.text
                radius: 4
                onActivated: cell.moreRequested(cell.julianDay, more)
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.gridLine }
    Rectangle { anchors.right: parent.right; width: 0.5; height: parent.height; color: Theme.gridLine }
}
