pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Calendar

// The scrolled part of the day and week grids: the hour axis and one column per day, 24 hours
// high. When shown and after every change of the selected date it scrolls, 0.15 s later, to
// centre the needle (today shown) or to put 8 AM at the top. The hour labels rise above their
// lines; the content has that much room above and below so that neither 12 AM is cut off, and
// the snap to 8 AM leaves its label whole.
//   TimeGridView { screen: calendar; days: [julianDay]; maxColumns: 12; showsToday: isToday }
Item {
    id: grid
    required property CalendarScreenModel screen
    required property list<int> days
    required property int maxColumns
    property bool showsToday: false
    property real hourHeight: 130
    property real timeAxisWidth: 54
    property int snapDelayMs: 150
    readonly property real topInset: axis.labelRise
    readonly property real columnWidth: days.length > 0 ? (width - timeAxisWidth) / days.length : 0
    readonly property alias contentY: flick.contentY
    // From showing or a change of date until the scroll has come to rest.
    readonly property bool snapping: snapTimer.running || snapAnimation.running
    signal meetingOpened(string meetingId)
    signal deleteRequested(string meetingId, string title)

    function snapTarget() {
        if (showsToday) {
            var needleY = screen.timeOffset(new Date(), hourHeight)
            return topInset + needleY - flick.height / 2
        }
        return topInset + 8 * hourHeight - axis.labelRise
    }
    function snap() { snapTimer.restart() }

    Timer {
        id: snapTimer
        interval: grid.snapDelayMs
        onTriggered: {
            var target = Math.max(0, Math.min(grid.snapTarget(), flick.contentHeight - flick.height))
            snapAnimation.to = target
            snapAnimation.restart()
        }
    }
    NumberAnimation {
        id: snapAnimation
        target: flick
        property: "contentY"
        duration: 350
        easing.type: Easing.InOutQuad
    }
    Connections {
        target: grid.screen
        function onSelectedDateChanged() { grid.snap() }
    }
    Component.onCompleted: snap()

    Flickable {
        id: flick
        objectName: "gridFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: 2 * grid.topInset + 24 * grid.hourHeight + 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Row {
            y: grid.topInset
            TimeAxis {
                id: axis
                screen: grid.screen
                width: grid.timeAxisWidth
                isToday: grid.showsToday
                hourHeight: grid.hourHeight
            }
            Repeater {
                model: grid.days
                DayColumn {
                    required property int modelData
                    screen: grid.screen
                    julianDay: modelData
                    width: grid.columnWidth
                    maxColumns: grid.maxColumns
                    hourHeight: grid.hourHeight
                    showNeedle: modelData === grid.screen.todayJulianDay
                    onMeetingOpened: (id) => grid.meetingOpened(id)
                    onDeleteRequested: (id, title) => grid.deleteRequested(id, title)
                }
            }
        }
    }
}
