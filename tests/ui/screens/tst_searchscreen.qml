import QtQuick
import QtTest
import Corvinta.Design
import Corvinta.Shell

TestCase {
    id: testCase
    name: "SearchScreen"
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

    function search(screen, text) {
        const field = findChild(screen, "queryField")
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
        keyClick(Qt.Key_Return)
        tryCompare(screen.model, "isSearching", false)
    }

    function resultCards(screen) {
        const list = findChild(screen, "resultsList")
        list.forceLayout()
        let found = []
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const child = list.contentItem.children[i]
            if (child.objectName === "resultCard")
                found.push(child)
        }
        return found.sort((a, b) => a.y - b.y)
    }

    function test_introductionUntilASearch() {
        const screen = makeScreen()
        verify(findChild(screen, "introduction").visible)
        verify(!findChild(screen, "searchCount").visible)
        verify(!findChild(screen, "clearButton").visible)
        // Blanks only: submitted or with the button, nothing changes.
        for (const c of "   ")
            keyClick(c)
        keyClick(Qt.Key_Return)
        verify(!screen.model.hasSearched)
        mouseClick(findChild(screen, "searchButton"))
        verify(!screen.model.hasSearched)
        verify(findChild(screen, "introduction").visible)
    }

    function test_results_data() {
        return [
            { tag: "one hit", query: "engineers", titles: ["Hiring plan"], count: "1 result" },
            { tag: "title and notes", query: "budget", titles: ["Budget review"], count: "1 result" },
            { tag: "two hits", query: "vendor engineers", titles: ["Hiring plan", "Vendor call"], count: "2 results", unordered: true },
            { tag: "no hits", query: "zyxxy", titles: [], count: "" },
        ]
    }

    function test_results(data) {
        const screen = makeScreen()
        search(screen, data.query)
        compare(screen.model.results.count, data.titles.length)
        const countLine = findChild(screen, "searchCount")
        compare(countLine.visible, data.count.length > 0)
        if (data.count.length > 0)
            compare(countLine.text, data.count)
        if (data.titles.length === 0) {
            verify(findChild(screen, "noResults").visible)
            compare(findChild(screen, "noResultsTitle").text, "No results for \"" + data.query + "\"")
            // Editing without submitting changes the quoted text at once.
            keyClick("q")
            compare(findChild(screen, "noResultsTitle").text, "No results for \"" + data.query + "q\"")
            return
        }
        tryVerify(() => resultCards(screen).length === data.titles.length)
        let titles = resultCards(screen).map(card => card.title)
        if (data.unordered)
            titles.sort()
        compare(titles, data.titles)
        for (const card of resultCards(screen)) {
            const badge = findChild(card, "relevanceText")
            compare(badge.text, card.percentage + "%")
        }
    }

    function test_exampleChipReplacesTheQuery() {
        const screen = makeScreen()
        for (const c of "typed")
            keyClick(c)
        mouseClick(findChild(screen, "example:hiring plan"))
        compare(findChild(screen, "queryField").text, "hiring plan")
        tryCompare(screen.model, "isSearching", false)
        verify(screen.model.results.count >= 1)
        verify(findChild(screen, "clearButton").visible)
    }

    function test_clearAndErase() {
        const screen = makeScreen()
        search(screen, "budget")
        // Erased by keyboard: the introduction returns while the count stays.
        const field = findChild(screen, "queryField")
        for (let i = 0; i < "budget".length; ++i)
            keyClick(Qt.Key_Backspace)
        verify(findChild(screen, "introduction").visible)
        compare(findChild(screen, "searchCount").text, "1 result")
        // The clear button: query, hits and count go.
        for (const c of "budget")
            keyClick(c)
        mouseClick(findChild(screen, "clearButton"))
        compare(field.text, "")
        verify(findChild(screen, "introduction").visible)
        verify(!findChild(screen, "searchCount").visible)
        compare(screen.model.results.count, 0)
    }

    // The document a card opens: the meeting's own document in the sheet the feed and the
    // calendar open, with the meeting's title and its toolbar; "Close" clears the choice, and
    // the next card opens its own meeting.
    function test_aCardOpensItsMeetingsDocument_data() {
        return [
            { tag: "hiring", query: "engineers", title: "Hiring plan" },
            { tag: "budget", query: "budget", title: "Budget review" },
        ]
    }

    function test_aCardOpensItsMeetingsDocument(data) {
        const screen = makeScreen()
        const sheet = findChild(screen, "meetingSheet")
        for (const round of [data, { query: "vendor", title: "Vendor call" }]) {
            search(screen, round.query)
            tryVerify(() => resultCards(screen).length === 1)
            mouseClick(resultCards(screen)[0])
            verify(screen.model.hasSelectedMeeting)
            tryCompare(sheet, "opened", true)
            tryVerify(() => findChild(sheet.contentItem, "titleLabel") !== null)
            const titleLabel = findChild(sheet.contentItem, "titleLabel")
            tryCompare(titleLabel, "text", round.title)
            let document = titleLabel
            while (document !== null && !document.hasOwnProperty("documentModel"))
                document = document.parent
            verify(document !== null)
            compare(document.meetingId, screen.model.selectedMeetingId)
            compare(document.documentModel.meeting.title, round.title)
            verify(findChild(sheet.contentItem, "exportButton") !== null)
            verify(findChild(sheet.contentItem, "deleteButton") !== null)
            mouseClick(findChild(sheet.contentItem, "closeSheetButton"))
            tryCompare(sheet, "opened", false)
            verify(!screen.model.hasSelectedMeeting)
            compare(screen.model.selectedMeetingId, "")
        }
    }
    // The introduction's icon is filled with the orange gradient: its glyph runs from the
    // accent orange to the lighter end of the gradient, not one flat colour.
    function test_introductionIconHasTheGradient() {
        const screen = makeScreen()
        const icon = findChild(screen, "introIcon")
        verify(icon.width > 20 && icon.height > 20)
        waitForRendering(screen)
        const image = grabImage(screen)
        const corner = icon.mapToItem(screen, 0, 0)
        // The glyph's own pixels, not the background's: strongly orange ones.
        let glyph = []
        for (let y = 0; y < icon.height; ++y) {
            for (let x = 0; x < icon.width; ++x) {
                const pixel = image.pixel(Math.floor(corner.x) + x, Math.floor(corner.y) + y)
                if (pixel.r - pixel.b >= 0.6)
                    glyph.push({ x: x, y: y, g: pixel.g })
            }
        }
        verify(glyph.length > 20, "no glyph drawn")
        // Its half towards the top-leading corner against the half towards the bottom-trailing
        // one: green carries the difference of the two stops (0.44 and 0.63).
        const left = Math.min(...glyph.map(p => p.x)), right = Math.max(...glyph.map(p => p.x))
        const top = Math.min(...glyph.map(p => p.y)), bottom = Math.max(...glyph.map(p => p.y))
        let green = [0, 0], count = [0, 0]
        for (const p of glyph) {
            const half = (p.x - left) / (right - left) + (p.y - top) / (bottom - top) < 1 ? 0 : 1
            green[half] += p.g
            count[half] += 1
        }
        const rise = green[1] / count[1] - green[0] / count[0]
        verify(rise > 0.02, "green rises by " + rise)
    }

    // Under the pointer a card casts a faint orange shadow behind its surface; away from it,
    // none.
    function test_aHoveredCardCastsAnOrangeShadow() {
        const screen = makeScreen()
        search(screen, "budget")
        tryVerify(() => resultCards(screen).length === 1)
        const card = resultCards(screen)[0]
        const shadow = findChild(card, "hoverShadow")
        compare(shadow.shadowColor.a, 0)
        mouseMove(card, card.width / 2, card.height / 2)
        tryVerify(() => Math.abs(shadow.shadowColor.a - 0.08) < 0.002, 5000, "alpha " + shadow.shadowColor.a)
        fuzzyCompare(shadow.shadowColor.r, Theme.orange.r, 0.01)
        fuzzyCompare(shadow.shadowColor.g, Theme.orange.g, 0.01)
        compare(shadow.offsetY, 4)
        compare(shadow.shadowRadius, 12)
        mouseMove(screen, 5, 5)
        tryCompare(shadow.shadowColor, "a", 0, 5000)
    }
}
