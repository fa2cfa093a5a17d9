import QtQuick
import Corvinta.Design
import Corvinta.State

// The screen of the notes mode: the quick-notes screen, NotesListView of Corvinta.Notes.
// Until that module lands, an empty state.
Item {
    id: screen
    required property AppState appState

    EmptyStateView {
        anchors.centerIn: parent
        icon: "doc.text"
        title: "Quick Notes"
        detail: "Notes you jot down appear here."
    }
}
