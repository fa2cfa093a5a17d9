import QtQuick
import QtTest
import Corvinta.Today
import Corvinta.State
import Corvinta.Testing

// The home feed while a real recording runs on the test sound server: the live banner with its
// clock and "Stop & Process", which hands the recording to the processing banner.
TestCase {
    id: testCase
    name: "LiveRecordingBanner"
    width: 900
    height: 700
    visible: true
    when: windowShown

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

    Component {
        id: processedSpyComponent
        SignalSpy { signalName: "meetingProcessed" }
    }

    // The recording is transcribed by the tiny speech model, so that "Stop & Process" runs the
    // processing to its end.
    function initTestCase() { verify(TestApp.placeTinySpeechModel()) }
    function init() { TestApp.releaseAll() }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByName(item.children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item)
            return findByName(item.contentItem, name)
        return null
    }

    function test_bannerFollowsTheRecordingAndStopsIt() {
        const state = TestApp.makeAppState(0)
        const clock = createTemporaryObject(clockComponent, testCase, { appState: state })
        const feed = createTemporaryObject(todayComponent, testCase, { appState: state, stageClock: clock })
        const loader = findByName(feed, "liveBanner")
        verify(!loader.visible)
        verify(findByName(feed, "emptyState").visible)
        // What the clock reads as the banner comes, before its first tick.
        let firstText = null
        loader.loaded.connect(() => { firstText = findByName(loader.item, "elapsedText").text })
        // Whether the processing banner showed, and the stages it was shown for.
        const processingLoader = findByName(feed, "processingBannerLoader")
        let processingShown = false
        processingLoader.visibleChanged.connect(() => { processingShown = processingShown || processingLoader.visible })
        const stages = []
        state.processingStatusChanged.connect(() => {
            if (processingLoader.visible)
                stages.push(state.processingStatus)
        })

        feed.feedModel.startRecording()
        tryVerify(() => state.isRecording || state.pendingMeetingId === "", 60000)
        verify(state.isRecording, "the recording did not start: " + state.recordingErrorMessage)
        const meetingId = state.pendingMeetingId
        verify(loader.visible)
        const banner = loader.item
        verify(banner !== null)
        verify(!findByName(feed, "newMeetingButton").visible)
        verify(!findByName(feed, "emptyState").visible)
        const elapsed = findByName(banner, "elapsedText")
        // Until the first tick the clock reads "Starting…".
        compare(firstText, "Starting…")

        // From the first tick on it shows the recorder's minutes and seconds, never "Starting…" again.
        banner.tickIntervalMs = 20
        tryVerify(() => /^[0-9]+:[0-5][0-9]$/.test(elapsed.text), 10000)
        const first = elapsed.text
        tryVerify(() => elapsed.text !== first, 10000, "the clock does not move")
        verify(/^[0-9]+:[0-5][0-9]$/.test(elapsed.text), elapsed.text)

        // "Stop & Process" ends the recording: the banner goes, the meeting is listed as recorded
        // today and its processing runs to the end under the processing banner.
        const processed = createTemporaryObject(processedSpyComponent, testCase, { target: state })
        const stopButton = findByName(banner, "stopButton")
        verify(stopButton.visible && stopButton.enabled)
        mouseClick(stopButton)
        verify(!state.isRecording)
        verify(!loader.visible)
        verify(findByName(feed, "newMeetingButton").visible)
        compare(feed.feedModel.past.count, 1)
        tryCompare(processed, "count", 1, 120000)
        tryVerify(() => state.activeProcessingTasks === 0 && state.meetings.rowCount() === 1, 120000)
        verify(processingShown, "the processing banner did not show")
        verify(stages.indexOf("Transcribing audio…") >= 0, "stages shown: " + JSON.stringify(stages))
        verify(!processingLoader.visible)
        const meeting = state.meetingById(meetingId)
        compare(meeting.id, meetingId)
        verify(!meeting.needsProcessing)
    }
}
