import QtQuick
import QtTest
import Corvinta.Shell

// Deleting a meeting from the sheet a result card opened: its card leaves the results at once.
// (A file of its own: the deletion changes this file's application state for good.)
TestCase {
    id: testCase
    name: "SearchDeletion"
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

    function resultTitles(screen) {
        const list = findChild(screen, "resultsList")
        list.forceLayout()
        let found = []
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const child = list.contentItem.children[i]
            if (child.objectName === "resultCard" && child.visible)
                found.push(child)
        }
        return found.sort((a, b) => a.y - b.y)
    }

    function test_aDeletedMeetingLeavesTheResults() {
        testIndexGate.open()
        const screen = createTemporaryObject(screenComponent, testCase)
        const field = findChild(screen, "queryField")
        tryVerify(() => field.activeFocus)
        for (const c of "vendor engineers")
            keyClick(c)
        keyClick(Qt.Key_Return)
        tryCompare(screen.model, "isSearching", false)
        tryVerify(() => resultTitles(screen).length === 2)
        const vendor = resultTitles(screen).find(card => card.title === "Vendor call")
        verify(vendor)
        mouseClick(vendor)
        const sheet = findChild(screen, "meetingSheet")
        tryCompare(sheet, "opened", true)
        tryVerify(() => findChild(sheet.contentItem, "deleteButton") !== null)
        let document = findChild(sheet.contentItem, "deleteButton")
        while (document !== null && !document.hasOwnProperty("documentModel"))
            document = document.parent
        verify(document !== null)
        findChild(sheet.contentItem, "deleteButton").clicked()
        tryCompare(document.deleteDialog, "opened", true)
        findChild(document.deleteDialog, "confirmButton").clicked()
        tryCompare(sheet, "opened", false)
        // No new search: the list follows the library.
        verify(!screen.model.isSearching)
        compare(screen.model.results.count, 1)
        tryVerify(() => resultTitles(screen).length === 1)
        compare(resultTitles(screen)[0].title, "Hiring plan")
        compare(findChild(screen, "searchCount").text, "1 result")
    }
}
