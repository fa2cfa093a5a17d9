import QtQuick
import Corvinta.Design
import Corvinta.State

// The screen of the today mode: the home feed, TodayView of Corvinta.Today.
// Until that module lands, an empty state.
Item {
    id: screen
    required property AppState appState

    EmptyStateView {
        anchors.centerIn: parent
        icon: "sun.max"
        title: "Today"
        detail: "Today's meetings appear here."
    }
}
