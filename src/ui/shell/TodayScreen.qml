import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Today

// The screen of the today mode: the home feed, TodayView of Corvinta.Today. The stage clock
// lives with the main view, so the processing estimate counts from the start of the stage
// even when the feed is opened in the middle of it. The main view shows the meeting sheet and
// the screen picker the feed asks for.
Item {
    id: screen
    required property AppState appState
    required property ProcessingStageClock stageClock
    signal meetingOpenRequested(string meetingId)
    signal screenPickerRequested()

    TodayView {
        objectName: "todayView"
        anchors.fill: parent
        appState: screen.appState
        stageClock: screen.stageClock
        onMeetingOpenRequested: meetingId => screen.meetingOpenRequested(meetingId)
        onScreenPickerRequested: screen.screenPickerRequested()
    }
}
