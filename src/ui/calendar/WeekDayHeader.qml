import QtQuick
import Corvinta.Design

// One day's head in the week grid: the weekday upper-cased and the day of month, on a red
// circle for today.
//   WeekDayHeader { weekdayText: "WED"; dayNumber: 16; isToday: true; width: columnWidth }
Item {
    id: header
    required property string weekdayText
    required property int dayNumber
    required property bool isToday
    height: 50
    Column {
        anchors.centerIn: parent
        spacing: 2
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: header.weekdayText
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Theme.labelSecondary
        }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.red
                visible: header.isToday
            }
            Text {
                anchors.centerIn: parent
                text: header.dayNumber
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: header.isToday ? Font.Bold : Font.Normal
                color: header.isToday ? "white" : Theme.labelPrimary
            }
        }
    }
}
