import QtQuick
import Corvinta.Search
import Corvinta.State

// The screen of the search mode: the search screen.
SearchView {
    id: screen
}
