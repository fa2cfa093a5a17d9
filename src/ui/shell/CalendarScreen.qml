import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Calendar
import Corvinta.Recording

// The screen of the calendar mode: the calendar, DashboardView of Corvinta.Calendar. The main
// view owns the search text and the granularity ("Day", "Week", "Month", "Year"): the screen
// shows them and asks for changes through the two signals, so both stay bound in both
// directions. The main view shows the meeting sheet and the screen picker the calendar asks for.
Item {
    id: screen
    required property AppState appState
    required property string searchText
    required property string calendarViewType
    signal searchTextEdited(string text)
    signal calendarViewTypeEdited(string viewType)
    signal meetingOpenRequested(string meetingId)
    signal screenPickerRequested()

    DashboardView {
        objectName: "dashboard"
        recordingComponent: recordingOverlay
        anchors.fill: parent
        appState: screen.appState
        searchText: screen.searchText
        calendarViewType: screen.calendarViewType
        onSearchTextEdited: text => screen.searchTextEdited(text)
        onCalendarViewTypeEdited: viewType => screen.calendarViewTypeEdited(viewType)
        onMeetingOpenRequested: meetingId => screen.meetingOpenRequested(meetingId)
        onScreenPickerRequested: screen.screenPickerRequested()
    }
    // qmllint disable unqualified
    // The running recording, over the calendar while it lasts.
    Component { id: recordingOverlay; RecordingView { objectName: "recordingOverlayView"; appState: screen.appState } }
    // qmllint enable unqualified
}
