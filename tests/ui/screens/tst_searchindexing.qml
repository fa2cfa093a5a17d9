import QtQuick
import QtTest
import Corvinta.Search

// This file's application state starts with its index held: the start-up indexing has not
// finished until the test opens the gate.
TestCase {
    id: testCase
    name: "SearchWhileIndexing"
    width: 900
    height: 700
    visible: true
    when: windowShown

    Component {
        id: screenComponent
        SearchView {
            width: 900
            height: 700
            appState: testAppState
        }
    }

    function test_typingWhileTheIndexIsBuilt() {
        const screen = createTemporaryObject(screenComponent, testCase)
        const field = findChild(screen, "queryField")
        tryVerify(() => field.activeFocus) // the field takes the focus when the screen shows
        for (const c of "budget")
            keyClick(c)
        keyClick(Qt.Key_Return)
        verify(screen.model.isSearching)
        compare(findChild(screen, "searchIcon").name, "circle.dotted")
        // The window answers while the index is busy: typing goes on.
        for (const c of " plan")
            keyClick(c)
        compare(field.text, "budget plan")
        compare(screen.model.query, "budget plan")
        // No hits yet: the no-results message quotes what the field holds.
        verify(findChild(screen, "noResults").visible)
        compare(findChild(screen, "noResultsTitle").text, "No results for \"budget plan\"")

        testIndexGate.open()
        tryCompare(screen.model, "isSearching", false)
        compare(findChild(screen, "searchIcon").name, "magnifyingglass")
        compare(screen.model.results.count, 1)
        verify(findChild(screen, "resultsList").visible)
        compare(findChild(screen, "searchCount").text, "1 result")
    }
}
