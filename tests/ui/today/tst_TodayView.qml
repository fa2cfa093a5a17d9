import QtQuick
import QtTest
import Corvinta.Today
import Corvinta.State
import Corvinta.Testing

// The home feed over a real application state holding today's meetings.
TestCase {
    id: testCase
    name: "TodayView"
    width: 900
    height: 900
    visible: true
    when: windowShown

    function todayAt(hour, minute) {
        var date = new Date()
        date.setHours(hour, minute, 0, 0)
        return date
    }
    // Today: three overlapping meetings (13:00, 13:25, 13:40), one just after midnight and
    // one just before the next.
    property AppState state: TestApp.makeAppStateWithMeetings([
        { title: "Weekly sync", start: todayAt(13, 0), minutes: 60, transcript: "we agreed to ship" },
        { title: "Design review", start: todayAt(13, 25), minutes: 30 },
        { title: "Hiring sync", start: todayAt(13, 40), minutes: 20 },
        { title: "Stand-up", start: todayAt(0, 5), minutes: 15 },
        { title: "Late planning", start: todayAt(23, 50), minutes: 5 },
    ])

    Component {
        id: clockComponent
        ProcessingStageClock { appState: testCase.state }
    }
    Component {
        id: todayComponent
        TodayView {
            width: testCase.width
            height: testCase.height
            appState: testCase.state
        }
    }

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

    function makeFeed() {
        var clock = createTemporaryObject(clockComponent, testCase)
        var feed = createTemporaryObject(todayComponent, testCase, { stageClock: clock })
        verify(feed)
        return feed
    }

    // The import dialog offers the one list of formats the decoder reads, and every file.
    function test_importDialogOffersEveryReadableFormat() {
        const feed = makeFeed()
        const dialog = findChild(feed, "importDialog")
        verify(dialog !== null, "no import dialog")
        compare(dialog.nameFilters, ImportFormats.audioNameFilters)
        for (const pattern of ["*.m4a", "*.flac", "*.ogg", "*.opus", "*.webm", "*.mkv", "*.wma", "*.caf"])
            verify(dialog.nameFilters[0].indexOf(pattern + " ") >= 0, pattern)
        compare(dialog.nameFilters[dialog.nameFilters.length - 1], "All files (*)")
    }

    function test_feedShowsTodaysMeetings() {
        var feed = makeFeed()
        var model = feed.feedModel
        // Five meetings today (one may have been deleted by the test below).
        verify(model.upcoming.count + model.past.count >= 4)
        compare(findByName(feed, "recordedSection").visible, model.past.count > 0)
        compare(findByName(feed, "upcomingSection").visible, model.upcoming.count > 0)
        verify(!findByName(feed, "emptyState").visible)
        verify(!findByName(feed, "liveBanner").visible)
        verify(findByName(feed, "newMeetingButton").visible)
        verify(["Good morning.", "Good afternoon.", "Good evening."].indexOf(findByName(feed, "greeting").text) >= 0)
    }

    function test_deletingFromTheFeedAsksFirst() {
        var feed = makeFeed()
        var model = feed.feedModel
        var before = model.upcoming.count + model.past.count
        var list = model.past.count > 0 ? model.past : model.upcoming
        var id = list.data(list.index(0, 0), 257)
        feed.meetingToDeleteTitle = "x"
        feed.meetingToDelete = id
        var dialog = feed.deleteDialog
        tryCompare(dialog, "opened", true)
        mouseClick(findByName(dialog.contentItem, "cancelDeleteButton"))
        tryCompare(feed, "meetingToDelete", "")
        compare(model.upcoming.count + model.past.count, before)

        feed.meetingToDelete = id
        tryCompare(dialog, "opened", true)
        mouseClick(findByName(dialog.contentItem, "confirmDeleteButton"))
        tryCompare(feed, "meetingToDelete", "")
        tryVerify(function () { return model.upcoming.count + model.past.count === before - 1 })
    }
}
