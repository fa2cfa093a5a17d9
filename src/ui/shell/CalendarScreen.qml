import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Calendar
import Corvinta.Recording

// The screen of the calendar mode: the calendar, DashboardView of Corvinta.Calendar. The main
// view owns the search text and the granularity ("Day", "Week", "Month", "Year"): the screen
// shows them and asks for changes through the two signals, so both stay bound in both
// directions.
Item {
    id: screen
    required property AppState appState
    required property string searchText
    required property string calendarViewType
    signal searchTextEdited(string text)
    signal calendarViewTypeEdited(string viewType)

    DashboardView {
        objectName: "dashboard"
        documentComponent: meetingDocument
        screenPickerComponent: screenPicker
        recordingComponent: recordingOverlay
        anchors.fill: parent
        appState: screen.appState
        searchText: screen.searchText
        calendarViewType: screen.calendarViewType
        onSearchTextEdited: text => screen.searchTextEdited(text)
        onCalendarViewTypeEdited: viewType => screen.calendarViewTypeEdited(viewType)
    }
    // The document a chosen meeting opens in. The sheet that shows it builds it from another
    // file's Loader, so the component cannot be bound to this file's ids.
    // qmllint disable unqualified
    Component { id: meetingDocument; MeetingDocument { appState: screen.appState } }
    // "Record": the screen picker, whose choice goes into the recording it starts.
    Component { id: screenPicker; ScreenPickerPrompt { objectName: "screenPicker"; appState: screen.appState } }
    // The running recording, over the calendar while it lasts.
    Component { id: recordingOverlay; RecordingView { objectName: "recordingOverlayView"; appState: screen.appState } }
    // qmllint enable unqualified
}
