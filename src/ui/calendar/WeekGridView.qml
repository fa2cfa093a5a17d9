pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// The week grid: a fixed row of day heads over the scrolled axis and seven day columns
// (from the locale's first weekday); the pill shows when the week holds today.
//   WeekGridView { screen: calendar }
Column {
    id: week
    required property CalendarScreenModel screen
    property real timeAxisWidth: 54
    signal meetingOpened(string meetingId)
    signal deleteRequested(string meetingId, string title)
    readonly property real columnWidth: (width - timeAxisWidth) / 7

    Rectangle {
        width: week.width
        height: 50
        color: Theme.thinMaterial
        Row {
            Item { width: week.timeAxisWidth; height: 50 }
            Repeater {
                model: week.screen.weekDays
                WeekDayHeader {
                    width: week.columnWidth
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.07)
        }
    }
    TimeGridView {
        objectName: "weekGrid"
        width: week.width
        height: week.height - 50
        screen: week.screen
        days: week.screen.weekJulianDays
        maxColumns: 6
        showsToday: week.screen.weekContainsToday
        timeAxisWidth: week.timeAxisWidth
        onMeetingOpened: (id) => week.meetingOpened(id)
        onDeleteRequested: (id, title) => week.deleteRequested(id, title)
    }
}
