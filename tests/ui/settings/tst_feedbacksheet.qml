import QtQuick
import QtQuick.Controls
import QtTest
import Corvinta.Design
import Corvinta.State
import Corvinta.Settings
import Corvinta.SettingsTest

// The feedback form over a real application state, its service answered by a local HTTP
// server on 127.0.0.1.
Item {
    id: window
    width: 1000
    height: 900

    SettingsFixture { id: fixture }

    Component {
        id: sheetComponent
        ModalSheet {
            id: sheet
            required property AppState state
            property alias form: form
            presented: true
            width: 540
            height: Math.min(window.height, form.implicitHeight)
            minimumWidth: 540
            minimumHeight: 0
            FeedbackSheet {
                id: form
                anchors.fill: parent
                appState: sheet.state
            }
        }
    }

    SignalSpy {
        id: stateChanges
        target: null
        signalName: "stateChanged"
    }

    TestCase {
        name: "FeedbackSheet"
        when: windowShown

        property var state: null

        function init() {
            state = fixture.makeState([])
            stateChanges.target = state.feedbackService
        }

        // As the sidebar does: reset the service, then present a new form.
        function openForm() {
            state.feedbackService.resetState()
            const sheet = createTemporaryObject(sheetComponent, window, { state: state })
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function item(sheet, name) {
            const found = findChild(sheet.contentItem, name)
            verify(found !== null, "no item " + name)
            return found
        }
        // Clicks a star and lets the row lay out the "Clear" button that may appear.
        function clickStar(sheet, value) {
            const star = item(sheet, "star" + value)
            mouseClick(star)
            waitForItemPolished(star.parent)
        }
        function type(sheet, text) {
            const editor = item(sheet, "messageEditor")
            mouseClick(editor)
            for (const c of text)
                keyClick(c)
        }

        function test_opening() {
            const sheet = openForm()
            compare(item(sheet, "category" + FeedbackService.General).isSelected, true)
            compare(item(sheet, "category" + FeedbackService.Bug).isSelected, false)
            for (let i = 1; i <= 5; ++i)
                compare(item(sheet, "star" + i).contentItem.name, "star")
            compare(item(sheet, "clearRating").visible, false)
            compare(item(sheet, "messagePlaceholder").text, "Tell us what's on your mind.")
            compare(item(sheet, "characterCounter").text, "8000 characters left")
            compare(item(sheet, "emailField").text, "")
            compare(item(sheet, "sentData").visible, false)
            compare(item(sheet, "sentStatus").visible, false)
            compare(item(sheet, "failedStatus").visible, false)
            compare(item(sheet, "sendButton").enabled, false)
        }

        function test_categoryChangesThePlaceholder() {
            const sheet = openForm()
            mouseClick(item(sheet, "category" + FeedbackService.Bug))
            compare(item(sheet, "messagePlaceholder").text, "What went wrong? Steps to reproduce help a lot.")
            compare(item(sheet, "category" + FeedbackService.Bug).isSelected, true)
            type(sheet, "x")
            compare(item(sheet, "messagePlaceholder").visible, false)
        }

        function test_rating() {
            const sheet = openForm()
            clickStar(sheet, 3)
            compare(sheet.form.rating, 3)
            compare(item(sheet, "star3").contentItem.name, "star.fill")
            compare(item(sheet, "star4").contentItem.name, "star")
            compare(item(sheet, "clearRating").visible, true)
            clickStar(sheet, 3)
            compare(sheet.form.rating, 0)
            compare(item(sheet, "clearRating").visible, false)
            clickStar(sheet, 5)
            clickStar(sheet, 2)
            compare(sheet.form.rating, 2)
            mouseClick(item(sheet, "clearRating"))
            compare(sheet.form.rating, 0)
        }

        function test_sendNeedsFiveCharacters() {
            const sheet = openForm()
            type(sheet, " abcd  ")
            compare(item(sheet, "sendButton").enabled, false)
            type(sheet, "e")
            compare(item(sheet, "sendButton").enabled, true)
            sheet.form.message = "x".repeat(8001)
            compare(item(sheet, "characterCounter").text, "-1 characters left")
            compare(item(sheet, "characterCounter").color.toString(), (Theme.red).toString())
            compare(item(sheet, "sendButton").enabled, true)
        }

        function test_sentData() {
            const sheet = openForm()
            mouseClick(item(sheet, "sentDataDisclosure"))
            compare(item(sheet, "sentData").visible, true)
            compare(state.feedbackService.appVersion, state.updateService.currentVersion + " (7)")
        }

        function test_send_data() {
            return [
                { tag: "accepted", status: 200, body: "{}", rating: 4, email: " me@example.test ", sent: true },
                { tag: "refusedWithAMessage", status: 400, body: "{\"error\":\"Your <b>message</b> was refused.\"}",
                  rating: 0, email: "", failure: "Your <b>message</b> was refused." },
                { tag: "rateLimited", status: 429, body: "{\"error\":\"x\",\"code\":\"rate_limited\"}", rating: 0, email: "",
                  failure: "You just sent feedback — please wait a minute before sending another." },
                { tag: "serverError", status: 503, body: "<html>down</html>", rating: 1, email: "",
                  failure: "Server returned 503." }
            ]
        }

        function test_send(data) {
            fixture.setRoute("/v1/feedback", data.status, data.body, true)
            const sheet = openForm()
            mouseClick(item(sheet, "category" + FeedbackService.Feature))
            if (data.rating > 0)
                clickStar(sheet, data.rating)
            type(sheet, "  Please add exports  ")
            sheet.form.email = data.email
            mouseClick(item(sheet, "sendButton"))
            // In flight: the spinner shows and Send is off.
            tryCompare(fixture, "requestCount", 1)
            compare(item(sheet, "sendingSpinner").visible, true)
            compare(item(sheet, "sendButton").enabled, false)
            const body = JSON.parse(fixture.requestBody(0))
            compare(body.category, "feature")
            compare(body.message, "Please add exports")
            compare(body.rating, data.rating > 0 ? data.rating : undefined)
            compare(body.contact_email, data.email.trim().length > 0 ? data.email.trim() : undefined)
            compare(body.identity.product_slug, "corvinta")
            compare(body.app.build_number, "7")

            fixture.releaseHeld()
            if (data.sent) {
                tryCompare(item(sheet, "sentStatus"), "opacity", 1)
                tryCompare(sheet, "opened", false)
                compare(state.feedbackService.state, FeedbackService.Idle)
                return
            }
            tryCompare(item(sheet, "failedStatus"), "visible", true)
            compare(item(sheet, "failureText").text, data.failure)
            compare(item(sheet, "failureText").textFormat, Text.PlainText)
            compare(sheet.form.message, "  Please add exports  ")
            compare(item(sheet, "sendButton").enabled, true)
            compare(sheet.opened, true)
        }

        // A server that takes the feedback and never answers: the send fails at the transfer's
        // limit with the unreachable sentence as plain text, the form stays open with its draft,
        // and sending again goes out.
        function test_sendToASilentServer() {
            state = fixture.makeState([], "", 300)
            stateChanges.target = state.feedbackService
            fixture.setRoute("/v1/feedback", 200, "", false, true)
            const sheet = openForm()
            type(sheet, "Exports please")
            mouseClick(item(sheet, "sendButton"))
            tryCompare(fixture, "requestCount", 1)
            tryCompare(item(sheet, "failedStatus"), "visible", true)
            compare(item(sheet, "failureText").text,
                    "Couldn't reach the feedback server. Check your connection and try again.")
            compare(item(sheet, "failureText").textFormat, Text.PlainText)
            compare(item(sheet, "sendingSpinner").visible, false)
            compare(sheet.form.message, "Exports please")
            compare(sheet.opened, true)

            fixture.setRoute("/v1/feedback", 200, "{}")
            compare(item(sheet, "sendButton").enabled, true)
            mouseClick(item(sheet, "sendButton"))
            tryCompare(fixture, "requestCount", 2)
            tryCompare(sheet, "opened", false)
            compare(JSON.parse(fixture.requestBody(1)).message, "Exports please")
        }

        function test_lateReplyOfAnEarlierFormKeepsTheNewDraft() {
            fixture.setRoute("/v1/feedback", 200, "{}", true)
            const first = openForm()
            type(first, "First feedback text")
            mouseClick(item(first, "sendButton"))
            tryCompare(fixture, "requestCount", 1)
            // Closed while its send is in flight; a new form is opened and a draft begun.
            mouseClick(item(first, "closeButton"))
            tryCompare(first, "opened", false)
            first.destroy()
            const second = openForm()
            type(second, "A second draft")
            stateChanges.clear()
            fixture.releaseHeld()
            // The late acceptance of the first send neither shows nor closes the new form.
            tryCompare(fixture, "feedbackRepliesFinished", 1)
            wait(0)
            compare(stateChanges.count, 0)
            compare(state.feedbackService.state, FeedbackService.Idle)
            compare(second.opened, true)
            compare(second.form.message, "A second draft")
            compare(item(second, "sentStatus").visible, false)

            fixture.setRoute("/v1/feedback", 201, "", false)
            mouseClick(item(second, "sendButton"))
            tryCompare(second, "opened", false)
        }
    }
}
