import QtQuick
import Corvinta.Design
import Corvinta.State

// The screen of the search mode: the search screen, SearchView of Corvinta.Search.
// Until that module lands, an empty state.
Item {
    id: screen
    required property AppState appState

    EmptyStateView {
        anchors.centerIn: parent
        icon: "magnifyingglass"
        title: "Search"
        detail: "Search across every meeting."
    }
}
