import QtQuick
import QtTest
import Corvinta.Shell
import Corvinta.State
import Corvinta.Testing
import Corvinta.AssistantTest

// A meeting whose every text begins with a remote image, as raw markup and as Markdown (a
// crafted meeting file, or words a model copied from a spoken prompt): shown in the today feed,
// its document, search, the calendar, and an answer's citation chips with their tooltips open,
// it makes the screens fetch nothing. A server on 127.0.0.1 counts what reaches it.
Item {
    id: window
    width: 1300
    height: 860

    AssistantFixture { id: fixture }

    Component { id: mainComponent; MainView { width: 1300; height: 860 } }

    TestCase {
        id: test
        name: "HostileMeeting"
        when: windowShown

        function init() {
            TestApp.releaseAll()
            TestApp.assistantThreads = 1
            TestApp.assistantMaxTokens = 0
        }
        function child(root, name) {
            const found = findChild(root, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function visibleItems(root, name) {
            const found = []
            const walk = (node) => {
                if (node.objectName === name && node.visible)
                    found.push(node)
                const children = node.children || []
                for (let i = 0; i < children.length; ++i)
                    walk(children[i])
                if (node.contentItem && node.contentItem !== node && node.contentItem.parent !== node)
                    walk(node.contentItem)
            }
            walk(root)
            return found
        }
        function show(main, state, view, screenName) {
            state.navigation.currentView = view
            tryVerify(() => findChild(main, screenName) !== null)
            const screen = findChild(main, screenName)
            tryCompare(screen, "opacity", 1)
            waitForRendering(main)
            return screen
        }

        function test_showsItAndLoadsNothing() {
            const server = fixture.startServer()
            const remote = "<img src=\"" + server + "/x.png?notes=budget-cut-20pct\"> ![chart](" + server + "/md.png) "
            verify(fixture.installModel("qwen3-tiny-eot.gguf"))
            const state = TestApp.makeAppStateWithMeetings([{
                title: remote + "Budget review",
                start: new Date(),
                minutes: 30,
                transcript: remote + "we cut the budget by twenty percent",
                summary: remote + "We cut the budget by twenty percent.\n\n## Decisions\n- " + remote + "budget cut",
                briefSummary: remote + "The budget is cut.",
                visualWalk: remote + "The budget slides.",
                userNotes: [remote + "ask finance about the budget"],
            }])
            TestApp.setModelsReady(state, true)
            state.settings.setValue(SettingsKeys.onboardingCompleted, true)
            const perms = TestApp.makePermissions(state.settings, true)
            const main = createTemporaryObject(mainComponent, window, { appState: state, perms: perms, settings: state.settings })
            verify(main !== null)
            const id = state.meetings.data(state.meetings.index(0, 0), 257) + ""

            // The feed's row, then the meeting's document from it.
            const today = show(main, state, AppState.AppViewMode.Today, "todayScreen")
            tryVerify(() => visibleItems(today, "meetingRow").length === 1)
            child(today, "todayView").meetingOpenRequested(id)
            tryCompare(child(main, "meetingSheet"), "opened", true)
            tryVerify(() => findChild(main, "docHeader") !== null)
            waitForRendering(main)
            main.openMeetingId = ""

            // Search finds it.
            const search = show(main, state, AppState.AppViewMode.Search, "searchScreen")
            const field = child(search, "queryField")
            field.forceActiveFocus()
            for (const c of "budget")
                keyClick(c)
            keyClick(Qt.Key_Return)
            const results = child(search, "resultsList")
            tryVerify(() => {
                results.forceLayout()
                const cards = Array.from(results.contentItem.children).filter(item => item.objectName === "resultCard")
                return cards.length === 1
            }, 20000)
            waitForRendering(main)

            // The calendar's week holds it.
            show(main, state, AppState.AppViewMode.Calendar, "calendarScreen")
            state.navigation.selectedMeetingId = id
            waitForRendering(main)

            // An answer cites it; each chip's tooltip is opened.
            const view = show(main, state, AppState.AppViewMode.Orbly, "orblyScreen")
            view.sendMessage("What did we decide about the budget?")
            tryVerify(() => !view.chat.isBusy, 60000)
            tryVerify(() => visibleItems(view, "citationChip").length > 0)
            for (const chip of visibleItems(view, "citationChip")) {
                let tip = null
                for (let i = 0; i < chip.data.length; ++i)
                    if (chip.data[i].objectName === "citationToolTip")
                        tip = chip.data[i]
                verify(tip !== null, "the chip has no tooltip")
                // As on a desktop with a mouse (the offscreen platform reports no hover effects).
                chip.hoverEnabled = true
                mouseMove(chip, chip.width / 2, chip.height / 2)
                tryCompare(tip, "opened", true)
                verify(tip.text.startsWith("<img"), tip.text)
                compare(tip.contentItem.textFormat, Text.PlainText)
                waitForRendering(main)
            }

            // A request of the test's own after everything was shown: once it has arrived, so
            // would any of the screens' have.
            let done = false
            const request = new XMLHttpRequest()
            request.onreadystatechange = () => {
                if (request.readyState === XMLHttpRequest.DONE)
                    done = true
            }
            request.open("GET", server + "/sentinel")
            request.send()
            tryVerify(() => done, 20000)
            compare(fixture.requestTargets(), ["/sentinel"])
        }
    }
}
