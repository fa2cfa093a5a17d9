import QtQuick
import Corvinta.Design
import Corvinta.State

// The screen of the calendar mode: the calendar, DashboardView of Corvinta.Calendar.
// Until that module lands, an empty state. The main view owns the search text and the
// granularity ("Day", "Week", "Month", "Year"): the screen shows them and asks for changes
// through the two signals, so both stay bound in both directions.
Item {
    id: screen
    required property AppState appState
    required property string searchText
    required property string calendarViewType
    signal searchTextEdited(string text)
    signal calendarViewTypeEdited(string viewType)

    EmptyStateView {
        anchors.centerIn: parent
        icon: "calendar"
        title: "Calendar"
        detail: "Your meetings by day, week, month and year."
    }
}
