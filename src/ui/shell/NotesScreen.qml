import QtQuick
import Corvinta.Notes
import Corvinta.State

// The screen of the notes mode: the quick-notes screen.
NotesListView {
    id: screen
}
