import QtQuick
import QtTest
import Corvinta.Design
import Corvinta.Assistant
import Corvinta.State
import Corvinta.Testing
import Corvinta.AssistantTest

// The all-meetings assistant screen over a real application state and the tiny text models.
Item {
    id: window
    width: 900
    height: 700

    AssistantFixture { id: fixture }

    Component {
        id: screenComponent
        OrblyView { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "OrblyView"
        when: windowShown

        function init() {
            TestApp.releaseAll()
            TestApp.assistantThreads = 1
            TestApp.assistantMaxTokens = 0
        }
        function open(meetingCount, model) {
            verify(fixture.installModel(model || "qwen3-tiny-eot.gguf"))
            const state = TestApp.makeAppState(meetingCount === undefined ? 3 : meetingCount)
            const view = createTemporaryObject(screenComponent, window, { appState: state })
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function item(root, name) {
            const found = findChild(root, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function items(root, name) {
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
        function typeAndReturn(view, text, modifiers) {
            const editor = item(view, "chatEditor")
            editor.forceActiveFocus()
            editor.text = text
            editor.cursorPosition = text.length
            keyClick(Qt.Key_Return, modifiers || Qt.NoModifier)
        }
        function waitForAnswer(view) {
            tryVerify(() => !view.chat.isBusy, 60000)
        }

        function test_blankInputSendsNothingAndKeepsTheText() {
            const view = open()
            typeAndReturn(view, "   \n  ")
            compare(view.agent.conversation.length, 0)
            compare(item(view, "chatEditor").text, "   \n  \n") // the editor broke the line
            verify(!item(view, "sendButton").enabled)
            verify(!item(view, "placeholder").visible)
            verify(item(view, "welcomeView").visible)
        }

        function test_noSecondSendWhileTheModelLoadsOrTheAnswerIsWritten() {
            const view = open()
            compare(item(view, "statusText").text, "Idle")
            typeAndReturn(view, "  What did we decide?  ")
            compare(item(view, "chatEditor").text, "")
            compare(view.agent.conversation.length, 1)
            compare(view.agent.conversation[0].content, "What did we decide?")
            verify(view.chat.isBusy)
            verify(!item(view, "sendButton").enabled)
            compare(item(view, "sendSymbol").name, "ellipsis")
            // Typed while the first question is under way: Return only breaks the line.
            typeAndReturn(view, "Second")
            compare(item(view, "chatEditor").text, "Second\n")
            view.sendMessage("Another")
            compare(view.agent.conversation.length, 1)
            tryVerify(() => view.agent.isLoadingModel || view.agent.isGenerating, 30000)
            view.sendMessage("Another")
            compare(view.agent.conversation.length, 1)
            waitForAnswer(view)
            compare(view.agent.conversation.length, 2)
            compare(view.agent.conversation[1].content, "I wasn't able to generate a response. Please try again.")
            compare(item(view, "statusText").text, "Ready")
            compare(item(view, "chatEditor").text, "Second\n") // kept for the user
        }

        function test_suggestionsSendThemselvesAndEmptyTheInput() {
            const view = open()
            const rows = items(view, "suggestionRow")
            compare(rows.length, 5)
            compare(rows.map(r => r.question), view.chat.suggestions)
            item(view, "chatEditor").text = "half typed"
            const question = rows[0].question
            mouseClick(rows[0])
            compare(item(view, "chatEditor").text, "")
            compare(view.agent.conversation[0].content, question.trim())
            verify(!item(view, "welcomeView").visible)
            waitForAnswer(view)
            compare(view.agent.conversation.length, 2)
            verify(item(view, "newChatButton").visible)
        }

        function test_switchingSessionsDuringAnAnswerShowsTheStreamOnlyInItsSession() {
            // The random-weights model writes until the limit, long enough to switch away and
            // back while it writes.
            TestApp.assistantMaxTokens = 64
            const view = open(3, "qwen3-tiny.gguf")
            const agent = view.agent
            // The history stays open throughout, so its rows can be clicked while the answer is
            // written.
            mouseClick(item(view, "historyToggle"))
            verify(view.showHistory)
            waitForRendering(view)
            let switched = false
            let shownElsewhere = 0
            let textsElsewhere = 0
            let back = null // what the asked session showed the moment it was selected again
            let away = null // what the new chat showed the moment it was opened
            // At the start of the answer, before any text: a new chat. What it shows is read at
            // once: the first text may take the user back before the test looks again.
            const onGenerating = () => {
                if (agent.isGenerating && !switched) {
                    switched = true
                    view.chat.newSession()
                    away = { bubbles: items(view, "streamingBubble").length, messages: view.chat.messages.count,
                             welcome: item(view, "welcomeView").visible, suggestions: items(view, "suggestionRow").length,
                             transcript: items(view, "chatScroll").length }
                }
            }
            // Every text published while another session is active stays out of sight. The
            // first one takes the user back to the asked session through its history row; the
            // answer is still being written then, as its texts come in while it is.
            const onText = () => {
                if (!agent.isGenerating || agent.streamingResponse.length === 0)
                    return
                if (String(agent.activeSessionId) !== String(agent.streamingSessionId)) {
                    ++textsElsewhere
                    shownElsewhere += items(view, "streamingBubble").length
                    if (back !== null)
                        return
                    const list = item(view, "sessionList")
                    list.forceLayout()
                    const target = items(list, "sessionRow").filter(r => r.displayTitle === "Summarise the week")[0]
                    if (target === undefined)
                        return
                    back = { welcome: item(view, "welcomeView").visible, suggestions: items(view, "suggestionRow").length,
                             messagesAway: view.chat.messages.count }
                    mouseClick(target)
                    const bubbles = items(view, "streamingBubble")
                    back.generating = agent.isGenerating
                    back.history = view.showHistory
                    back.messages = view.chat.messages.count
                    back.bubbles = bubbles.length
                    back.bubbleText = bubbles.length === 1 ? bubbles[0].text : ""
                    back.stream = agent.streamingResponse
                }
            }
            agent.isGeneratingChanged.connect(onGenerating)
            agent.streamingResponseChanged.connect(onText)
            view.sendMessage("Summarise the week")
            tryVerify(() => switched, 30000)
            compare(away.bubbles, 0)
            compare(away.messages, 0)
            // The new chat shows its empty conversation: no welcome, no suggestions it could not ask.
            verify(!away.welcome)
            compare(away.suggestions, 0)
            compare(away.transcript, 1)
            waitForAnswer(view)
            agent.isGeneratingChanged.disconnect(onGenerating)
            agent.streamingResponseChanged.disconnect(onText)
            verify(back !== null, "the answer ended before the asked session could be selected again")
            verify(textsElsewhere >= 1)
            compare(shownElsewhere, 0)
            verify(!back.welcome)
            compare(back.suggestions, 0)
            compare(back.messagesAway, 0)
            // Back in the asked session, while the answer is written: its stream shows there.
            verify(back.generating)
            verify(!back.history)
            compare(back.messages, 1)
            compare(back.bubbles, 1)
            compare(back.bubbleText, back.stream)
            compare(view.chat.messages.count, 2) // the answer joined its own session
            compare(items(view, "streamingBubble").length, 0)
            compare(view.chat.sessions.count, 2)
        }

        // Leaving the screen while the real model writes aborts its decode: the turn ends at
        // once with the text written so far as the answer, and the screen made again is ready
        // for the next question, not left "Thinking…".
        function test_leavingMidAnswerEndsItsTurn() {
            TestApp.assistantMaxTokens = 300
            const view = open(3, "qwen3-tiny.gguf")
            const state = view.appState
            const agent = view.agent
            view.sendMessage("Summarise the week")
            tryVerify(() => agent.isGenerating && agent.streamingResponse.length > 0, 60000)
            view.destroy()
            tryVerify(() => !agent.isAnswering, 10000, "the turn ended")
            verify(!agent.isGenerating)
            compare(agent.streamingResponse, "")
            compare(agent.conversation.length, 2)
            verify(agent.conversation[1].content.length > 0)
            const again = createTemporaryObject(screenComponent, window, { appState: state })
            waitForRendering(again)
            compare(item(again, "statusText").text, "Ready")
            verify(!again.chat.isBusy)
            again.sendMessage("And the week before?")
            tryVerify(() => again.agent.isGenerating, 30000)
            waitForAnswer(again)
            compare(again.agent.conversation.length, 4)
        }

        // A long answer: once it has ended and the transcript has settled (the streaming bubble
        // gone, the stored answer laid out), the view rests at the end of the transcript with the
        // answer's last line in sight, not past it over empty space, nor back at the top.
        function test_aLongAnswerEndsInSight() {
            TestApp.assistantMaxTokens = 400
            const view = open(3, "qwen3-tiny.gguf")
            view.sendMessage("Summarise the week")
            waitForAnswer(view)
            compare(view.chat.messages.count, 2)
            const list = item(view, "chatScroll")
            const end = () => Math.max(list.originY - list.topMargin,
                                       list.originY + list.contentHeight + list.bottomMargin - list.height)
            const answerEnd = () => {
                const answer = items(list, "orblyBubble")[0]
                return answer === undefined ? NaN : answer.mapToItem(list, 0, answer.height).y
            }
            tryVerify(() => list.footerItem.height < list.spacing + 2 && !list.moving
                            && Math.abs(list.contentY - end()) < 1 && answerEnd() > 0 && answerEnd() <= list.height,
                      5000, "the view rests at the end with the answer in sight")
        }

        function test_citationChipsOpenTheirMeetingInTheCalendar() {
            const view = open(3)
            const state = view.appState
            view.sendMessage("What are the notes of Meeting 2?")
            waitForAnswer(view)
            tryVerify(() => items(view, "citationChip").length > 0)
            const chips = items(view, "citationChip")
            const chip = chips[0]
            verify(chip.meetingTitle.length > 0)
            verify(chip.dateText.length > 0)
            compare(state.navigation.currentView, AppState.AppViewMode.Today)
            mouseClick(chip)
            compare(state.navigation.selectedMeetingId, chip.meetingId)
            compare(state.navigation.currentView, AppState.AppViewMode.Calendar)
            // Already in the calendar: only the selection changes.
            state.navigation.selectedMeetingId = ""
            mouseClick(chip)
            compare(state.navigation.selectedMeetingId, chip.meetingId)
            compare(state.navigation.currentView, AppState.AppViewMode.Calendar)
            // A cited meeting that is gone: nothing happens.
            state.navigation.selectedMeetingId = ""
            state.navigation.currentView = AppState.AppViewMode.Orbly
            state.deleteMeetingById(chip.meetingId)
            tryVerify(() => state.meetingById(chip.meetingId).title === "")
            mouseClick(chip)
            compare(state.navigation.selectedMeetingId, "")
            compare(state.navigation.currentView, AppState.AppViewMode.Orbly)
        }

        function test_historyListsSelectsAndDeletesSessions() {
            const view = open(0)
            mouseClick(item(view, "historyToggle"))
            verify(view.showHistory)
            verify(item(view, "noPastChats").visible)
            compare(item(view, "historyToggle").label, "Hide")
            view.sendMessage("First chat")
            waitForAnswer(view)
            mouseClick(item(view, "newChatButton"))
            verify(view.showHistory) // "New" keeps the panel open
            compare(view.chat.messages.count, 0)
            verify(!item(view, "newChatButton").visible)
            view.sendMessage("Second chat")
            waitForAnswer(view)
            waitForRendering(view)
            let rows = items(view, "sessionRow")
            compare(rows.length, 2)
            compare(rows[0].displayTitle, "Second chat")
            verify(rows[0].isActive)
            // Selecting the older one closes the panel and shows its messages.
            mouseClick(rows[1])
            verify(!view.showHistory)
            compare(view.agent.conversation[0].content, "First chat")
            // Deleting from the context menu at once, without closing the panel.
            mouseClick(item(view, "historyToggle"))
            waitForRendering(view)
            rows = items(view, "sessionRow")
            const active = rows.filter(r => r.isActive)[0]
            compare(active.displayTitle, "First chat")
            mouseClick(active, 10, 10, Qt.RightButton)
            const menuDelete = findChild(active, "menuDelete")
            tryVerify(() => menuDelete.visible)
            // A destructive entry: the trash symbol and a red label.
            compare(findChild(menuDelete, "destructiveSymbol").name, "trash")
            compare(String(findChild(menuDelete, "destructiveSymbol").color), String(Theme.red))
            mouseClick(menuDelete)
            verify(view.showHistory)
            tryCompare(view.chat.sessions, "count", 1)
            compare(view.agent.conversation[0].content, "Second chat") // the first remaining is active
            mouseClick(item(view, "historyNewChat"))
            verify(!view.showHistory)
            compare(view.chat.sessions.count, 2)
            compare(view.chat.messages.count, 0)
        }

        function test_copyPutsTheMarkdownSourceOnThePasteboard() {
            const view = open(0)
            view.sendMessage("Anything?")
            waitForAnswer(view)
            const bubble = items(view, "orblyBubble")[0]
            const copy = findChild(bubble, "copyButton")
            compare(copy.opacity, 0)
            mouseMove(bubble, 60, 10)
            tryCompare(copy, "opacity", 1)
            mouseClick(copy)
            compare(Clipboard.text(), view.agent.conversation[1].content)
            compare(findChild(copy, "copyLabel").text, "Copied")
            mouseMove(view, 5, view.height - 5)
            compare(copy.opacity, 1) // kept while the confirmation shows
            tryCompare(findChild(copy, "copyLabel"), "text", "Copy", 5000)
            compare(copy.opacity, 0)
        }
    }
}
