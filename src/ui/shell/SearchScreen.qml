import QtQuick
import Corvinta.Search
import Corvinta.State

// The screen of the search mode: the search screen, SearchView of Corvinta.Search. A result
// opens the meeting's document, as the feed and the calendar open it.
Item {
    id: screen
    required property AppState appState
    readonly property SearchViewModel model: searchView.model

    SearchView {
        id: searchView
        objectName: "searchView"
        documentComponent: meetingDocument
        anchors.fill: parent
        appState: screen.appState
    }
    // The document a chosen meeting opens in. The sheet that shows it builds it from another
    // file's Loader, so the component cannot be bound to this file's ids.
    // qmllint disable unqualified
    Component { id: meetingDocument; MeetingDocument { appState: screen.appState } }
    // qmllint enable unqualified
}
