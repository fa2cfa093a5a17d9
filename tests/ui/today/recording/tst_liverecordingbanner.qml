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

        feed.feedModel.startRecording()
        tryVerify(() => state.isRecording || state.pendingMeetingId === "", 60000)
        verify(state.isRecording, "the recording did not start: " + state.recordingErrorMessage)
        verify(loader.visible)
        const banner = loader.item
        verify(banner !== null)
        verify(!findByName(feed, "newMeetingButton").visible)
        verify(!findByName(feed, "emptyState").visible)
        const elapsed = findByName(banner, "elapsedText")
        // Until the first tick the clock reads "Starting…".
        if (banner.elapsed === "")
            compare(elapsed.text, "Starting…")

        // From the first tick on it shows the recorder's minutes and seconds, never "Starting…" again.
        banner.tickIntervalMs = 20
        tryVerify(() => /^[0-9]+:[0-5][0-9]$/.test(elapsed.text), 10000)
        const first = elapsed.text
        tryVerify(() => elapsed.text !== first, 10000, "the clock does not move")
        verify(/^[0-9]+:[0-5][0-9]$/.test(elapsed.text), elapsed.text)

        // "Stop & Process" ends the recording: the banner goes, the meeting is listed as recorded
        // today and its processing runs to the end.
        mouseClick(findByName(banner, "stopButton"))
        verify(!state.isRecording)
        verify(!loader.visible)
        verify(findByName(feed, "newMeetingButton").visible)
        compare(feed.feedModel.past.count, 1)
        tryVerify(() => state.activeProcessingTasks === 0 && state.meetings.rowCount() === 1, 120000)
        verify(!findByName(feed, "processingBannerLoader").visible)
    }
}
