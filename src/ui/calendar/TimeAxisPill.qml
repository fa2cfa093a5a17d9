import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// The red capsule on the hour axis with the current time, moved every 30 s.
//   TimeAxisPill { screen: calendar; hourHeight: 130; width: 54 }
Item {
    id: pill
    required property CalendarScreenModel screen
    property real hourHeight: 130
    property date now: screen.currentTime()
    property int tickIntervalMs: 30000
    y: screen.timeOffset(now, hourHeight) - 9
    height: label.implicitHeight + 4

    Timer {
        interval: pill.tickIntervalMs
        running: true
        repeat: true
        onTriggered: pill.now = pill.screen.currentTime()
    }
    Rectangle {
        anchors.centerIn: parent
        width: label.implicitWidth + 10
        height: parent.height
        radius: height / 2
        color: Theme.red
        Text {
            id: label
            objectName: "pillText"
            anchors.centerIn: parent
            text: pill.screen.shortTime(pill.now)
            textFormat: Text.PlainText
            font.pixelSize: 9
            font.weight: Font.Bold
            color: "white"
        }
    }
}
