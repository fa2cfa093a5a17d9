import QtQuick
import QtTest
import Corvinta.Assistant
import Corvinta.State
import Corvinta.Testing
import Corvinta.AssistantTest

// The per-meeting chat panel over a real application state and the tiny text models.
Item {
    id: window
    width: 700
    height: 700

    AssistantFixture { id: fixture }

    // Panels destroyed so far.
    property int panelsClosed: 0

    Component {
        id: panelComponent
        MeetingOrblyView {
            anchors.fill: parent
            Component.onDestruction: ++window.panelsClosed
        }
    }

    TestCase {
        id: test
        name: "MeetingOrblyView"
        when: windowShown

        function init() {
            TestApp.releaseAll()
            TestApp.assistantThreads = 1
            TestApp.assistantMaxTokens = 0
        }
        function makeState(model) {
            verify(fixture.installModel(model || "qwen3-tiny-eot.gguf"))
            return TestApp.makeAppState(2)
        }
        function open(state) {
            const meetingId = state.meetings.data(state.meetings.index(0, 0), Qt.UserRole + 1)
            const panel = createTemporaryObject(panelComponent, window, { appState: state, meetingId: String(meetingId) })
            verify(panel !== null)
            waitForRendering(panel)
            return panel
        }
        function item(root, name) {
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
        function chip(panel, label) {
            return visibleItems(panel, "quickAction").filter(c => c.label === label)[0]
        }

        // A meeting deleted while its panel is open, and an id that no meeting has: the panel
        // says the meeting is gone and asks nothing about an empty meeting.
        function test_aMeetingThatIsGoneSaysSoAndAsksNothing() {
            const state = makeState()
            const panel = open(state)
            verify(item(panel, "meetingChatEmpty").visible)
            verify(!item(panel, "meetingChatGone").visible)
            state.deleteMeetingById(panel.meetingId)
            verify(item(panel, "meetingChatGone").visible)
            verify(!item(panel, "meetingChatEmpty").visible)
            compare(item(panel, "meetingChatGoneText").text,
                    "This meeting is no longer in your library, so Orbly has nothing to answer from.")
            const chips = visibleItems(panel, "quickAction")
            compare(chips.length, 5)
            verify(chips.every(c => !c.enabled))
            item(panel, "chatEditor").text = "What was decided?"
            verify(!panel.canSend)
            panel.send("What was decided?", "")
            chips[0].clicked()
            compare(panel.chat.messages.count, 0)
            verify(!panel.chat.isGenerating)

            const unknown = createTemporaryObject(panelComponent, window,
                                                  { appState: state, meetingId: "9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D" })
            verify(unknown.chat.meetingMissing)
            verify(item(unknown, "meetingChatGone").visible)
            unknown.send("Anything?", "")
            compare(unknown.chat.messages.count, 0)
        }

        function test_quickActionsAskTheirPromptAndShowTheirLabel() {
            const panel = open(makeState())
            const labels = visibleItems(panel, "quickAction").map(c => c.label)
            compare(labels, ["Action Items", "Draft Email", "Key Decisions", "Open Questions", "TL;DR"])
            compare(chip(panel, "TL;DR").prompt, "Summarise this meeting in 2\u20133 sentences.")
            item(panel, "chatEditor").text = "unsent text"
            // The streaming bubble shows from the start, before any text: what the transcript
            // shows once the question is asked, at once or when its footer is first made.
            const transcript = item(panel, "meetingChatScroll")
            let firstLayout = null
            const onFooter = () => {
                if (firstLayout === null && transcript.footerItem !== null) {
                    firstLayout = {
                        generating: panel.chat.isGenerating,
                        text: panel.chat.streamingText,
                        bubbles: visibleItems(transcript.footerItem, "streamingBubble").length,
                    }
                }
            }
            transcript.footerItemChanged.connect(onFooter)
            mouseClick(chip(panel, "TL;DR"))
            onFooter()
            compare(item(panel, "chatEditor").text, "")
            compare(panel.chat.messages.count, 1)
            verify(panel.chat.isGenerating)
            verify(panel.chat.isLoadingModel) // the model was not loaded
            verify(!chip(panel, "Key Decisions").enabled)
            compare(item(panel, "meetingChatStatusText").text, "Loading…")
            verify(!item(panel, "meetingChatEmpty").visible)
            // Every status shown while this answer is written: never "Thinking…" on this course.
            const status = item(panel, "meetingChatStatusText")
            const statusSeen = []
            const onStatus = () => {
                if (panel.chat.isGenerating)
                    statusSeen.push(status.text)
            }
            status.textChanged.connect(onStatus)
            // Neither a chip nor the bar sends a second question meanwhile.
            mouseClick(chip(panel, "Key Decisions"))
            panel.send("Another", "")
            compare(panel.chat.messages.count, 1)
            tryVerify(() => !panel.chat.isGenerating, 60000)
            status.textChanged.disconnect(onStatus)
            transcript.footerItemChanged.disconnect(onFooter)
            compare(statusSeen, [])
            verify(firstLayout !== null)
            verify(firstLayout.generating, "the answer ended before the transcript made its footer")
            compare(firstLayout.text, "")
            compare(firstLayout.bubbles, 1)
            compare(panel.chat.messages.count, 2)
            const bubbles = visibleItems(panel, "userText")
            compare(bubbles.length, 1)
            compare(bubbles[0].text, "TL;DR")
            verify(chip(panel, "Key Decisions").enabled)
            compare(visibleItems(panel, "streamingBubble").length, 0)
            // With the model loaded, the next question thinks.
            mouseClick(chip(panel, "Key Decisions"))
            verify(!panel.chat.isLoadingModel)
            compare(item(panel, "meetingChatStatusText").text, "Thinking…")
            tryVerify(() => !panel.chat.isGenerating, 60000)
            compare(panel.chat.messages.count, 4)
        }

        function test_returnSendsAndShiftReturnBreaksTheLine() {
            const panel = open(makeState())
            const editor = item(panel, "chatEditor")
            editor.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(editor.text, "\n")
            verify(!item(panel, "placeholder").visible)
            verify(!item(panel, "sendButton").enabled)
            compare(panel.chat.messages.count, 0)
            editor.text = "What was decided?"
            editor.cursorPosition = editor.text.length
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(editor.text, "What was decided?\n")
            compare(panel.chat.messages.count, 0)
            verify(item(panel, "sendButton").enabled)
            keyClick(Qt.Key_Return)
            compare(editor.text, "")
            compare(panel.chat.messages.count, 1)
            compare(visibleItems(panel, "userText")[0].text, "What was decided?")
            // While the answer is written Return only breaks the line.
            editor.text = "next"
            editor.cursorPosition = 4
            keyClick(Qt.Key_Return)
            compare(editor.text, "next\n")
            tryVerify(() => !panel.chat.isGenerating, 60000)
            compare(panel.chat.messages.count, 2)
        }

        function test_closingThePanelMidAnswerStopsItAndReopeningStartsEmpty() {
            // The random-weights model writes until the limit: the last answer runs to it.
            TestApp.assistantMaxTokens = 64
            const state = makeState("qwen3-tiny.gguf")
            const closedBefore = window.panelsClosed
            for (let round = 0; round < 2; ++round) {
                const panel = open(state)
                // Each panel starts empty, also after one was closed mid-answer.
                verify(item(panel, "meetingChatEmpty").visible)
                compare(panel.chat.messages.count, 0)
                // Closed at its first text, while the answer is being written.
                let closedWhileGenerating = false
                const onText = () => {
                    if (panel.chat.streamingText.length > 0 && !closedWhileGenerating) {
                        closedWhileGenerating = panel.chat.isGenerating
                        panel.destroy()
                    }
                }
                panel.chat.streamingTextChanged.connect(onText)
                mouseClick(chip(panel, "Draft Email"))
                tryCompare(window, "panelsClosed", closedBefore + round + 1, 60000)
                verify(closedWhileGenerating)
            }
            // The model is free again, and nothing of the closed panels' answers reaches a new one.
            const panel = open(state)
            verify(item(panel, "meetingChatEmpty").visible)
            mouseClick(chip(panel, "TL;DR"))
            tryVerify(() => !panel.chat.isGenerating, 60000)
            compare(panel.chat.messages.count, 2)
            compare(visibleItems(panel, "userText").map(t => t.text), ["TL;DR"])
        }
    }
}
