import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// The red current-time line across today's column, moved every 30 s; it takes no clicks.
//   TimeNeedle { screen: calendar; hourHeight: 130; width: columnWidth }
Item {
    id: needle
    required property CalendarScreenModel screen
    property real hourHeight: 130
    property date now: screen.currentTime()
    property int tickIntervalMs: 30000
    readonly property real offset: screen.timeOffset(now, hourHeight)
    y: offset
    height: 7
    enabled: false

    Timer {
        interval: needle.tickIntervalMs
        running: true
        repeat: true
        onTriggered: needle.now = needle.screen.currentTime()
    }
    Rectangle {
        width: 7
        height: 7
        radius: 3.5
        x: -3.5
        y: -3.5
        color: Theme.red
    }
    Rectangle {
        width: needle.width
        height: 1.5
        y: -0.75
        color: Theme.red
    }
}
