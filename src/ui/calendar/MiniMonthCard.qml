pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// One month of the year view: its name, the day letters and the days from Sunday, today on a
// red circle; no meetings.
//   MiniMonthCard { screen: calendar; monthJulianDay: firstOfMonth; height: 162.5 }
Item {
    id: card
    required property CalendarScreenModel screen
    required property int monthJulianDay
    property list<string> dayLetters: ["S", "M", "T", "W", "T", "F", "S"]
    signal selected(int julianDay)
    signal drilledDown(int julianDay)
    readonly property int blanks: screen.monthLeadingBlanks(monthJulianDay)
    readonly property int days: screen.monthDays(monthJulianDay)
    readonly property int rows: Math.ceil((blanks + days) / 7)
    readonly property real cellHeight: screen.miniMonthCellHeight(height, rows)

    GlassCardModifier {
        anchors.fill: parent
        cornerRadius: 12
        elevated: false
    }
    MouseArea {
        anchors.fill: parent
        onClicked: card.selected(card.monthJulianDay)
        onDoubleClicked: card.drilledDown(card.monthJulianDay)
    }
    Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 4
        Text {
            text: card.screen.monthName(card.monthJulianDay)
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Row {
            Repeater {
                model: card.dayLetters
                Text {
                    required property string modelData
                    width: (card.width - 20) / 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                    color: Theme.labelQuaternary
                }
            }
        }
        Column {
            Repeater {
                model: card.rows
                Row {
                    id: weekRow
                    required property int index
                    Repeater {
                        model: 7
                        Item {
                            id: day
                            required property int index
                            readonly property int offset: weekRow.index * 7 + index - card.blanks
                            readonly property bool dated: offset >= 0 && offset < card.days
                            readonly property bool today: dated
                                                          && card.monthJulianDay + offset === card.screen.todayJulianDay
                            width: (card.width - 20) / 7
                            height: card.cellHeight
                            Rectangle {
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                radius: 8
                                color: Theme.red
                                visible: day.today
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: day.dated
                                text: day.offset + 1
                                textFormat: Text.PlainText
                                font.pixelSize: 8
                                font.weight: day.today ? Font.Bold : Font.Normal
                                color: day.today ? "white" : Theme.labelPrimary
                            }
                        }
                    }
                }
            }
        }
    }
}
