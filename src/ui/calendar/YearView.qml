pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Calendar

// The twelve month cards of the selected date's year in three columns; a click selects a
// month's first day, a double click opens it in the month view.
//   YearView { screen: calendar; totalHeight: height - 90 }
Flickable {
    id: year
    required property CalendarScreenModel screen
    property real totalHeight: height
    signal monthDrilledDown(int julianDay)
    readonly property real cardHeight: screen.yearCardHeight(totalHeight)
    contentHeight: grid.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Grid {
        id: grid
        x: 20
        y: 20
        columns: 3
        columnSpacing: 20
        rowSpacing: 20
        Repeater {
            objectName: "monthCards"
            model: year.screen.yearMonths
            MiniMonthCard {
                required property int modelData
                width: (year.width - 80) / 3
                height: year.cardHeight
                screen: year.screen
                monthJulianDay: modelData
                onSelected: (day) => year.screen.selectDay(day)
                onDrilledDown: (day) => year.monthDrilledDown(day)
            }
        }
    }
}
