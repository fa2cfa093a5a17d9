import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// One day of the time grid, 24 hours high: the hour lines, the day's meeting blocks laid out
// side by side where they overlap, and on today's column the current-time needle.
//   DayColumn { screen: calendar; julianDay: day; maxColumns: 6; showNeedle: isToday }
Item {
    id: column
    required property CalendarScreenModel screen
    required property int julianDay
    required property int maxColumns
    property bool showNeedle: false
    property real hourHeight: 130
    signal meetingOpened(string meetingId)
    signal deleteRequested(string meetingId, string title)

    height: 24 * hourHeight
    clip: false

    Column {
        Repeater {
            model: 24
            Item {
                required property int index
                width: column.width
                height: column.hourHeight
                Rectangle { width: parent.width; height: 0.5; color: Theme.labelPrimary; opacity: 0.055 }
            }
        }
        Rectangle { width: column.width; height: 0.5; color: Theme.labelPrimary; opacity: 0.055 }
    }

    Repeater {
        objectName: "blocks"
        model: DayLayoutModel {
            id: layout
            screen: column.screen
            julianDay: column.julianDay
            maxColumns: column.maxColumns
            dayWidth: column.width
            hourHeight: column.hourHeight
        }
        MeetingBlock {
            onOpened: (id) => column.meetingOpened(id)
            onDeleteRequested: (id, title) => column.deleteRequested(id, title)
        }
    }

    Loader {
        objectName: "needle"
        active: column.showNeedle
        width: column.width
        sourceComponent: TimeNeedle { screen: column.screen; hourHeight: column.hourHeight; width: column.width }
    }

    // The leading line of the column.
    Rectangle { width: 0.5; height: parent.height; color: Theme.labelPrimary; opacity: 0.07 }
}
