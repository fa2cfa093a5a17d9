import QtQuick
import Corvinta.Design
import Corvinta.State

// The screen of the orbly mode: the assistant screen, OrblyView of Corvinta.Assistant.
// Until that module lands, an empty state.
Item {
    id: screen
    required property AppState appState

    EmptyStateView {
        anchors.centerIn: parent
        icon: "sparkles"
        title: "Orbly"
        detail: "Ask about your meetings."
    }
}
