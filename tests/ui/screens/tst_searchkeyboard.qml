import QtQuick
import QtTest
import Corvinta.Shell

// The search screen by keyboard alone: Tab reaches the example chips, the clear control, the
// "Search" button and every result card, each drawn with the focus frame; Space, Return and
// Enter do what a click does.
TestCase {
    id: testCase
    name: "SearchKeyboard"
    width: 900
    height: 700
    visible: true
    when: windowShown

    Component {
        id: screenComponent
        SearchScreen {
            width: 900
            height: 700
            appState: testAppState
        }
    }

    function initTestCase() {
        testIndexGate.open()
    }

    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        tryVerify(() => findChild(screen, "queryField").activeFocus)
        return screen
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    function focusFrameShown(item) {
        const frame = findChild(item, "focusFrame")
        return frame !== null && frame.visible
    }

    // From the empty field Tab walks the example chips in order; each key runs its chip.
    function test_exampleChips_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter },
            { tag: "Space", key: Qt.Key_Space },
        ]
    }

    function test_exampleChips(data) {
        const screen = makeScreen()
        const examples = screen.model.exampleQueries
        for (const example of examples) {
            keyClick(Qt.Key_Tab)
            const chip = findChild(screen, "example:" + example)
            verify(chip.activeFocus, example)
            verify(focusFrameShown(chip), "the focus frame of " + example)
        }
        // Back to "hiring plan", which the sample meetings answer.
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(findChild(screen, "example:Q2 goals").activeFocus)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(findChild(screen, "example:hiring plan").activeFocus)
        keyClick(data.key)
        compare(findChild(screen, "queryField").text, "hiring plan")
        tryCompare(screen.model, "isSearching", false)
        verify(screen.model.results.count >= 1)
    }

    // With a query: the field, the clear control, "Search", then the cards, best first; a card
    // opens its meeting, and the clear control brings the introduction back.
    function test_fieldButtonsAndCards() {
        const screen = makeScreen()
        type("vendor engineers")
        keyClick(Qt.Key_Tab)
        const clear = findChild(screen, "clearButton")
        verify(clear.activeFocus)
        verify(focusFrameShown(clear))
        keyClick(Qt.Key_Tab)
        const searchButton = findChild(screen, "searchButton")
        verify(searchButton.activeFocus)
        verify(focusFrameShown(searchButton))
        keyClick(Qt.Key_Space)
        verify(screen.model.hasSearched)
        tryCompare(screen.model, "isSearching", false)
        compare(screen.model.results.count, 2)

        const sheet = findChild(screen, "meetingSheet")
        const list = findChild(screen, "resultsList")
        let opened = []
        for (const key of [Qt.Key_Return, Qt.Key_Space]) {
            // From "Search", Tab reaches the first card, then the second.
            searchButton.forceActiveFocus()
            for (let i = 0; i <= opened.length; ++i)
                keyClick(Qt.Key_Tab)
            const card = list.itemAtIndex(opened.length)
            verify(card.activeFocus, "card " + opened.length)
            verify(focusFrameShown(card))
            keyClick(key)
            verify(screen.model.hasSelectedMeeting)
            opened.push(screen.model.selectedMeeting.title)
            compare(opened[opened.length - 1], card.title)
            tryCompare(sheet, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "opened", false)
            verify(!screen.model.hasSelectedMeeting)
        }
        compare(opened.slice().sort(), ["Hiring plan", "Vendor call"])

        // Return on the clear control: the query, the hits and the count go.
        const field = findChild(screen, "queryField")
        field.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(clear.activeFocus)
        keyClick(Qt.Key_Return)
        compare(field.text, "")
        compare(screen.model.results.count, 0)
        verify(findChild(screen, "introduction").visible)
    }
}
