pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// The month grid of the selected date's month, weeks from Sunday in every locale.
//   MonthView { screen: calendar; totalHeight: height - 130 }
Item {
    id: month
    required property CalendarScreenModel screen
    property real totalHeight: height
    signal meetingOpened(string meetingId)
    signal dayDrilledDown(int julianDay)
    signal deleteRequested(string meetingId, string title)
    readonly property real rowHeight: screen.monthRowHeight(totalHeight, grid.rows)
    readonly property alias popover: popover
    readonly property list<string> headings: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]

    Column {
        anchors.fill: parent
        Row {
            Repeater {
                model: month.headings
                Text {
                    required property string modelData
                    width: month.width / 7
                    topPadding: 7
                    bottomPadding: 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.labelSecondary
                }
            }
        }
        Rectangle { width: month.width; height: 1; color: Theme.gridLine }
        Flickable {
            width: month.width
            height: month.height - 32
            contentHeight: cells.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Grid {
                id: cells
                columns: 7
                Repeater {
                    objectName: "monthCells"
                    model: MonthGridModel { id: grid; screen: month.screen }
                    MonthCell {
                        width: month.width / 7
                        height: month.rowHeight
                        onSelected: (day) => month.screen.selectDay(day)
                        onDrilledDown: (day) => month.dayDrilledDown(day)
                        onMeetingOpened: (id) => month.meetingOpened(id)
                        onMoreRequested: (day, anchorItem) => {
                            popover.julianDay = day
                            popover.parent = anchorItem
                            popover.open()
                        }
                    }
                }
            }
        }
    }
    DayMeetingsPopover {
        id: popover
        objectName: "dayPopover"
        screen: month.screen
        onMeetingOpened: (id) => month.meetingOpened(id)
        onDeleteRequested: (id, title) => month.deleteRequested(id, title)
        onClosed: julianDay = 0
    }
}
