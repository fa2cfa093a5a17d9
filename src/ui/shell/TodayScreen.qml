import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Today
import Corvinta.Recording

// The screen of the today mode: the home feed, TodayView of Corvinta.Today. The stage clock
// lives with the main view, so the processing estimate counts from the start of the stage
// even when the feed is opened in the middle of it.
Item {
    id: screen
    required property AppState appState
    required property ProcessingStageClock stageClock

    TodayView {
        objectName: "todayView"
        documentComponent: meetingDocument
        screenPickerComponent: screenPicker
        anchors.fill: parent
        appState: screen.appState
        stageClock: screen.stageClock
    }
    // The document a chosen meeting opens in. The sheet that shows it builds it from another
    // file's Loader, so the component cannot be bound to this file's ids.
    // qmllint disable unqualified
    Component { id: meetingDocument; MeetingDocument { appState: screen.appState } }
    // "Record": the screen picker, whose choice goes into the recording it starts.
    Component { id: screenPicker; ScreenPickerPrompt { objectName: "screenPicker"; appState: screen.appState } }
    // qmllint enable unqualified
}
