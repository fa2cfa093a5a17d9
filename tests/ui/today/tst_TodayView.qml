import QtQuick
import QtTest
import Corvinta.Today
import Corvinta.State
import Corvinta.Testing
import Corvinta.TodayTest

// The home feed over a real application state holding one day's meetings, read at a fixed time
// of that day.
TestCase {
    id: testCase
    name: "TodayView"
    width: 900
    height: 900
    visible: true
    when: windowShown

    TodayFixture { id: fixture }

    // Thursday 10 December 2026, local time.
    function dayAt(hour, minute) {
        return new Date(2026, 11, 10, hour, minute, 0, 0)
    }

    Component {
        id: clockComponent
        ProcessingStageClock { }
    }
    Component {
        id: todayComponent
        TodayView {
            width: testCase.width
            height: testCase.height
        }
    }

    // What the previous test made goes once its screens are gone.
    function init() { TestApp.releaseAll() }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findByName(item.children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item)
            return findByName(item.contentItem, name)
        return null
    }

    // A feed of its own over a new state holding the day's five meetings: three overlapping
    // (13:00, 13:25, 13:40), one just after midnight and one just before the next; the feed's
    // clock stands at `now`.
    function makeFeed(now) {
        const state = TestApp.makeAppStateWithMeetings([
            { title: "Weekly sync", start: dayAt(13, 0), minutes: 60, transcript: "we agreed to ship" },
            { title: "Design review", start: dayAt(13, 25), minutes: 30 },
            { title: "Hiring sync", start: dayAt(13, 40), minutes: 20 },
            { title: "Stand-up", start: dayAt(0, 5), minutes: 15 },
            { title: "Late planning", start: dayAt(23, 50), minutes: 5 },
        ])
        const clock = createTemporaryObject(clockComponent, testCase, { appState: state })
        const feed = createTemporaryObject(todayComponent, testCase, { appState: state, stageClock: clock })
        verify(feed)
        fixture.setClock(feed.feedModel, now)
        return feed
    }
    function titles(list) {
        const result = []
        for (let row = 0; row < list.count; ++row)
            result.push(list.data(list.index(row, 0), 258)) // the title role
        return result
    }

    // The import dialog offers the one list of formats the decoder reads, and every file.
    function test_importDialogOffersEveryReadableFormat() {
        const feed = makeFeed(dayAt(9, 0))
        const dialog = findChild(feed, "importDialog")
        verify(dialog !== null, "no import dialog")
        compare(dialog.nameFilters, ImportFormats.audioNameFilters)
        for (const pattern of ["*.m4a", "*.flac", "*.ogg", "*.opus", "*.webm", "*.mkv", "*.wma", "*.caf"])
            verify(dialog.nameFilters[0].indexOf(pattern + " ") >= 0, pattern)
        compare(dialog.nameFilters[dialog.nameFilters.length - 1], "All files (*)")
    }

    function test_feedShowsTodaysMeetings_data() {
        return [
            { tag: "morning", hour: 9, greeting: "Good morning.",
              upcoming: ["Weekly sync", "Design review", "Hiring sync", "Late planning"],
              past: ["Stand-up"], count: "1 meeting recorded" },
            { tag: "afternoon", hour: 13, minute: 30, greeting: "Good afternoon.",
              upcoming: ["Hiring sync", "Late planning"],
              past: ["Design review", "Weekly sync", "Stand-up"], count: "3 meetings recorded" },
            { tag: "evening", hour: 20, greeting: "Good evening.",
              upcoming: ["Late planning"],
              past: ["Hiring sync", "Design review", "Weekly sync", "Stand-up"], count: "4 meetings recorded" },
        ]
    }
    function test_feedShowsTodaysMeetings(data) {
        const feed = makeFeed(dayAt(data.hour, data.minute || 0))
        const model = feed.feedModel
        // Upcoming earliest first, recorded latest first.
        compare(titles(model.upcoming), data.upcoming)
        compare(titles(model.past), data.past)
        compare(findByName(feed, "greeting").text, data.greeting)
        compare(findByName(feed, "dateText").text, "Thursday, December 10")
        compare(findByName(feed, "countText").text, data.count)
        verify(findByName(feed, "recordedSection").visible)
        verify(findByName(feed, "upcomingSection").visible)
        verify(!findByName(feed, "emptyState").visible)
        verify(!findByName(feed, "liveBanner").visible)
        verify(findByName(feed, "newMeetingButton").visible)
    }

    // The feed's row of a meeting, by its title.
    function rowOf(feed, title) {
        let found = null
        function walk(node) {
            if (!node || found)
                return
            if (node.objectName === "meetingRow" && node.title === title) {
                found = node
                return
            }
            for (let i = 0; i < node.children.length; ++i)
                walk(node.children[i])
            if (node.contentItem && node.contentItem !== node)
                walk(node.contentItem)
        }
        walk(feed)
        return found
    }
    // Waits until the feed has laid the row out.
    function settle(row) {
        tryVerify(() => row.width > 0)
        waitForRendering(row)
    }
    // Right-clicks the row and returns its "Delete Meeting" entry once the menu shows it.
    function openRowMenu(row) {
        settle(row)
        mouseClick(row, row.width / 2, 20, Qt.RightButton)
        const item = findChild(row, "deleteMeetingItem")
        verify(item !== null, "no Delete Meeting entry")
        tryVerify(() => item.visible)
        compare(item.text, "Delete Meeting")
        compare(findChild(item, "destructiveSymbol").name, "trash")
        return item
    }

    // "Delete Meeting" in a row's context menu asks first; "Cancel" keeps the meeting, "Delete"
    // removes it from the feed and the library.
    function test_deletingFromTheFeedAsksFirst() {
        const feed = makeFeed(dayAt(13, 30))
        const model = feed.feedModel
        compare(titles(model.past), ["Design review", "Weekly sync", "Stand-up"])
        const dialog = feed.deleteDialog

        mouseClick(openRowMenu(rowOf(feed, "Design review")))
        tryCompare(dialog, "opened", true)
        compare(feed.meetingToDeleteTitle, "Design review")
        mouseClick(findByName(dialog.contentItem, "confirmCancel"))
        tryCompare(feed, "meetingToDelete", "")
        compare(titles(model.past), ["Design review", "Weekly sync", "Stand-up"])
        compare(feed.appState.meetings.rowCount(), 5)

        mouseClick(openRowMenu(rowOf(feed, "Design review")))
        tryCompare(dialog, "opened", true)
        mouseClick(findByName(dialog.contentItem, "confirmButton"))
        tryCompare(feed, "meetingToDelete", "")
        tryCompare(model.past, "count", 2)
        compare(titles(model.past), ["Weekly sync", "Stand-up"])
        compare(titles(model.upcoming), ["Hiring sync", "Late planning"])
        compare(feed.appState.meetings.rowCount(), 4)
        verify(rowOf(feed, "Design review") === null)
    }

    // A change of the feed keeps the rows that stay: the hovered row stays hovered and an open
    // context menu stays open, on the same delegate.
    function test_feedChangesKeepHoverAndAnOpenMenu() {
        const feed = makeFeed(dayAt(13, 30))
        const model = feed.feedModel
        const row = rowOf(feed, "Weekly sync")
        verify(row !== null)
        settle(row)
        mouseMove(row, row.width / 2, 20)
        tryVerify(() => row.isHovered)

        // Another recorded meeting goes.
        feed.appState.deleteMeetingById(model.past.data(model.past.index(2, 0), 257)) // "Stand-up"
        compare(titles(model.past), ["Design review", "Weekly sync"])
        verify(rowOf(feed, "Weekly sync") === row)
        verify(row.isHovered)

        const entry = openRowMenu(row)
        feed.appState.deleteMeetingById(model.upcoming.data(model.upcoming.index(1, 0), 257)) // "Late planning"
        compare(titles(model.upcoming), ["Hiring sync"])
        verify(rowOf(feed, "Weekly sync") === row)
        verify(entry.visible)
        mouseClick(entry)
        tryCompare(feed.deleteDialog, "opened", true)
        compare(feed.meetingToDeleteTitle, "Weekly sync")
        mouseClick(findByName(feed.deleteDialog.contentItem, "confirmCancel"))
        tryCompare(feed, "meetingToDelete", "")
    }

    // By keyboard alone: from "New Meeting", Tab walks every card in the order shown, each
    // drawn with the focus frame, and Space, Return or Enter opens its meeting as a click does.
    function test_cardsAreReachedAndOpenedByKeyboard_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter },
            { tag: "Space", key: Qt.Key_Space },
        ]
    }
    function test_cardsAreReachedAndOpenedByKeyboard(data) {
        const feed = makeFeed(dayAt(13, 30))
        settle(rowOf(feed, "Stand-up"))
        findByName(feed, "newMeetingButton").forceActiveFocus()
        const shown = ["Hiring sync", "Late planning", "Design review", "Weekly sync", "Stand-up"]
        const reached = []
        let weeklySync = null
        for (let i = 0; i < 20 && reached.length < shown.length; ++i) {
            keyClick(Qt.Key_Tab)
            const focused = feed.Window.activeFocusItem
            if (!focused || focused.objectName !== "keyPressTarget")
                continue
            reached.push(focused.name)
            const frame = findChild(focused, "focusFrame")
            verify(frame !== null && frame.visible, "the focus frame of " + focused.name)
            if (focused.name === "Weekly sync")
                weeklySync = focused
        }
        compare(reached, shown)

        const opened = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"meetingOpenRequested\" }", testCase)
        opened.target = feed
        weeklySync.forceActiveFocus()
        keyClick(data.key)
        compare(opened.count, 1)
        compare(opened.signalArguments[0][0], rowOf(feed, "Weekly sync").meetingId)
    }
}
