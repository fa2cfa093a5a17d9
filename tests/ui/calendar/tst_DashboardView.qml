import QtQuick
import QtTest
import Corvinta.Calendar
import Corvinta.State
import Corvinta.Testing

// The calendar over a real application state holding today's meetings.
TestCase {
    id: testCase
    name: "DashboardView"
    width: 1200
    height: 820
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

    Component { id: spyComponent; SignalSpy {} }
    Component {
        id: dashboardComponent
        DashboardView {
            width: testCase.width
            height: testCase.height
            appState: testCase.state
            searchText: ""
            calendarViewType: "Week"
            onSearchTextEdited: (text) => searchText = text
            onCalendarViewTypeEdited: (viewType) => calendarViewType = viewType
        }
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var found = findByName(children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item) {
            var inContent = findByName(item.contentItem, name)
            if (inContent)
                return inContent
        }
        return null
    }
    function blocksOf(item) {
        var blocks = []
        function walk(node) {
            if (!node)
                return
            if (node.meetingId !== undefined && node.blockHeight !== undefined && blocks.indexOf(node) < 0)
                blocks.push(node)
            for (var i = 0; i < node.children.length; ++i)
                walk(node.children[i])
            if (node.contentItem && node.contentItem !== node)
                walk(node.contentItem)
        }
        walk(item)
        return blocks
    }
    function makeDashboard(viewType) {
        testCase.state.navigation.selectedDate = new Date()
        var dashboard = createTemporaryObject(dashboardComponent, testCase, { calendarViewType: viewType })
        verify(dashboard)
        return dashboard
    }

    // The import dialog offers the one list of formats the decoder reads, and every file.
    function test_importDialogOffersEveryReadableFormat() {
        const dashboard = makeDashboard("Month")
        const dialog = findChild(dashboard, "importDialog")
        verify(dialog !== null, "no import dialog")
        compare(dialog.nameFilters, ImportFormats.audioNameFilters)
        for (const pattern of ["*.m4a", "*.flac", "*.ogg", "*.opus", "*.webm", "*.mkv", "*.wma", "*.caf"])
            verify(dialog.nameFilters[0].indexOf(pattern + " ") >= 0, pattern)
        compare(dialog.nameFilters[dialog.nameFilters.length - 1], "All files (*)")
    }

    function test_views_data() {
        return [
            { tag: "Day", view: "Day", content: "dayGrid", blocks: 5 },
            { tag: "Week", view: "Week", content: "weekView", blocks: 5 },
            { tag: "lower-case week is the week", view: "week", content: "weekView", blocks: 5 },
            { tag: "Month", view: "Month", content: "monthView", blocks: 0 },
            { tag: "Year", view: "Year", content: "yearView", blocks: 0 },
        ]
    }
    function test_views(data) {
        var dashboard = makeDashboard(data.view)
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return content.item !== null })
        compare(content.item.objectName, data.content)
        tryCompare(blocksOf(content.item), "length", data.blocks)
    }

    // The labels straddle their hour lines; the first and the last, midnight, are still whole
    // inside the scrolled grid.
    function test_midnightLabelsAreWhole_data() {
        return [{ tag: "Day", view: "Day", content: "dayGrid" }, { tag: "Week", view: "Week", content: "weekView" }]
    }
    function test_midnightLabelsAreWhole(data) {
        var dashboard = makeDashboard(data.view)
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return content.item !== null && content.item.objectName === data.content })
        var flick = findByName(content.item, "gridFlickable")
        verify(flick)
        var top = findByName(findByName(flick, "H_0"), "hourLabel")
        var bottom = findByName(findByName(flick, "H_24"), "hourLabel")
        verify(top && bottom)
        var topY = top.mapToItem(flick.contentItem, 0, 0).y
        var bottomY = bottom.mapToItem(flick.contentItem, 0, bottom.height).y
        verify(topY >= 0, "12 AM at the top starts at " + topY)
        verify(bottomY <= flick.contentHeight, "12 AM at the bottom ends at " + bottomY + " of " + flick.contentHeight)
        // Each still straddles its line: it starts above it.
        verify(topY < findByName(flick, "H_0").mapToItem(flick.contentItem, 0, 0).y)

        // Another day or week opens with 8 AM at the top, its label whole.
        var nextWeek = new Date()
        nextWeek.setDate(nextWeek.getDate() + 7)
        testCase.state.navigation.selectedDate = nextWeek
        var eight = findByName(findByName(flick, "H_8"), "hourLabel")
        tryVerify(function () { return Math.abs(eight.mapToItem(flick, 0, 0).y) < 0.5 },
                  5000, "8 AM label at " + eight.mapToItem(flick, 0, 0).y)
    }

    function test_overlappingBlocksShareTheDay() {
        var dashboard = makeDashboard("Day")
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return blocksOf(content.item).length === 5 })
        var widths = {}
        var blocks = blocksOf(content.item)
        for (var i = 0; i < blocks.length; ++i)
            widths[blocks[i].title] = blocks[i]
        // Three overlapping meetings: three columns; the others have the day to themselves.
        fuzzyCompare(widths["Design review"].width * 3 + 9, widths["Stand-up"].width + 3, 1)
        verify(widths["Weekly sync"].x < widths["Design review"].x)
        verify(widths["Design review"].x < widths["Hiring sync"].x)
        // A 15-minute block is a quarter hour high; a 60-minute one an hour.
        compare(widths["Stand-up"].height, 32.5)
        compare(widths["Weekly sync"].height, 130)
    }

    function test_searchNarrowsTheGrid() {
        var dashboard = makeDashboard("Day")
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return blocksOf(content.item).length === 5 })
        dashboard.searchText = "SYNC"
        tryVerify(function () { return blocksOf(content.item).length === 2 })
        var clear = findByName(dashboard, "clearSearchButton")
        verify(clear.visible)
        mouseClick(clear)
        tryVerify(function () { return blocksOf(content.item).length === 5 })
        verify(!clear.visible)
    }

    // A click on a block asks the shell to open that meeting; the shell's test opens the sheet.
    function test_clickingABlockAsksToOpenTheMeeting() {
        var dashboard = makeDashboard("Day")
        var opened = createTemporaryObject(spyComponent, testCase, { target: dashboard, signalName: "meetingOpenRequested" })
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return blocksOf(content.item).length === 5 })
        var block = blocksOf(content.item).filter(function (b) { return b.title === "Stand-up" })[0]
        var flick = findByName(content.item, "gridFlickable")
        flick.contentY = 0
        wait(0)
        mouseClick(block)
        tryCompare(opened, "count", 1)
        compare(opened.signalArguments[0][0], block.meetingId)
    }

    function test_headerMovesThePeriod() {
        var dashboard = makeDashboard("Day")
        var title = findByName(dashboard, "titleText")
        var badge = findByName(dashboard, "todayBadge")
        verify(badge.visible)
        var todayTitle = title.text
        mouseClick(findByName(dashboard, "forwardButton"))
        tryVerify(function () { return title.text !== todayTitle })
        verify(!badge.visible)
        mouseClick(findByName(dashboard, "todayButton"))
        tryCompare(title, "text", todayTitle)
        verify(badge.visible)
    }

    function test_monthDrillsDownToTheDay() {
        var dashboard = makeDashboard("Month")
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return content.item !== null })
        var cells = findByName(content.item, "monthCells")
        tryVerify(function () { return cells.count >= 28 })
        var todayCell = null
        for (var i = 0; i < cells.count; ++i)
            if (cells.itemAt(i).isToday)
                todayCell = cells.itemAt(i)
        verify(todayCell)
        // Five meetings today: two chips and "+3 more", which opens the whole day.
        compare(todayCell.chipTitles.length, 2)
        compare(todayCell.moreCount, 3)
        var more = findByName(todayCell, "moreButton")
        waitForRendering(content.item)
        mouseClick(more)
        var popover = content.item.popover
        tryCompare(popover, "opened", true)
        var list = findByName(popover.contentItem, "popoverList")
        tryCompare(list, "count", 5)
        popover.close()
        tryCompare(popover, "opened", false)

        mouseDoubleClickSequence(todayCell, 60, todayCell.height - 8)
        tryCompare(dashboard, "calendarViewType", "Day")
    }

    function test_yearDrillsDownToTheMonth() {
        var dashboard = makeDashboard("Year")
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return content.item !== null })
        var cards = findByName(content.item, "monthCards")
        tryCompare(cards, "count", 12)
        waitForRendering(content.item)
        mouseDoubleClickSequence(cards.itemAt(2))
        tryCompare(dashboard, "calendarViewType", "Month")
        var title = findByName(dashboard, "titleText")
        verify(title.text.indexOf("March") === 0, title.text)
    }

    // Tabs from the search field until `count` cards or events were reached; returns them in
    // the order reached, each checked for its focus frame and passed to `check`.
    function tabThroughEvents(dashboard, count, check) {
        findByName(dashboard, "searchField").forceActiveFocus()
        var reached = []
        for (var i = 0; i < 40 && reached.length < count; ++i) {
            keyClick(Qt.Key_Tab)
            var focused = dashboard.Window.activeFocusItem
            if (!focused || focused.objectName !== "keyPressTarget" || reached.indexOf(focused) >= 0)
                continue
            var frame = findChild(focused, "focusFrame")
            verify(frame !== null && frame.visible, "the focus frame of " + focused.name)
            if (check)
                check(focused)
            reached.push(focused)
        }
        return reached
    }
    function names(targets) {
        return targets.map(function (target) { return target.name }).sort()
    }

    // By keyboard alone, Tab reaches every block of the day or week grid, scrolled into view
    // with the focus frame, and Space, Return or Enter opens its meeting as a click does.
    function test_gridEventsByKeyboard_data() {
        return [
            { tag: "Day, Return", view: "Day", key: Qt.Key_Return },
            { tag: "Week, Enter", view: "Week", key: Qt.Key_Enter },
            { tag: "Day, Space", view: "Day", key: Qt.Key_Space },
        ]
    }
    function test_gridEventsByKeyboard(data) {
        var dashboard = makeDashboard(data.view)
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return content.item !== null && blocksOf(content.item).length === 5 })
        var flick = findByName(content.item, "gridFlickable")
        tryCompare(flick.parent, "snapping", false)
        var reached = tabThroughEvents(dashboard, 5, function (target) {
            // (The last, five minutes before midnight, is drawn taller than what is left of the day.)
            var top = target.mapToItem(flick, 0, 0).y
            verify(top >= 0 && top + target.height / 2 <= flick.height,
                   target.name + " is out of sight at " + top)
        })
        compare(names(reached), ["Design review", "Hiring sync", "Late planning", "Stand-up", "Weekly sync"])

        var late = reached.filter(function (target) { return target.name === "Late planning" })[0]
        var opened = createTemporaryObject(spyComponent, testCase, { target: dashboard, signalName: "meetingOpenRequested" })
        late.forceActiveFocus()
        keyClick(data.key)
        var block = blocksOf(content.item).filter(function (b) { return b.title === "Late planning" })[0]
        compare(opened.count, 1)
        compare(opened.signalArguments[0][0], block.meetingId)
    }

    // In the month, Tab reaches today's two chips and "+3 more"; a key on "+3 more" opens the
    // day's list, where Tab goes on through its meetings and a key opens one.
    function test_monthEventsByKeyboard() {
        var dashboard = makeDashboard("Month")
        var content = findByName(dashboard, "calendarContent")
        tryVerify(function () { return content.item !== null && findByName(content.item, "monthCells").count >= 28 })
        waitForRendering(content.item)
        var reached = tabThroughEvents(dashboard, 3)
        compare(reached.length, 3)
        compare(reached[2].name, "+3 more")
        reached[2].forceActiveFocus()
        keyClick(Qt.Key_Space)
        var popover = content.item.popover
        tryCompare(popover, "opened", true)
        var inList = []
        for (var i = 0; i < 5; ++i) {
            keyClick(Qt.Key_Tab)
            var focused = dashboard.Window.activeFocusItem
            verify(focused && focused.objectName === "keyPressTarget", "row " + i)
            verify(findChild(focused, "focusFrame").visible)
            inList.push(focused.name)
        }
        compare(inList.slice().sort(), ["Design review", "Hiring sync", "Late planning", "Stand-up", "Weekly sync"])
        var opened = createTemporaryObject(spyComponent, testCase, { target: dashboard, signalName: "meetingOpenRequested" })
        keyClick(Qt.Key_Return)
        tryCompare(popover, "opened", false)
        compare(opened.count, 1)
        verify(opened.signalArguments[0][0] !== "")
    }
}
