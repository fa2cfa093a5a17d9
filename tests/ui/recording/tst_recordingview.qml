import QtQuick
import QtQuick.Controls
import QtTest
import Corvinta.Recording
import Corvinta.State
import Corvinta.Testing

// The recording screen, the screen picker and the floating panel over a real application
// state, the test sound server and the X server.
TestCase {
    id: testCase
    name: "RecordingView"
    width: 1000
    height: 900
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        RecordingView { width: testCase.width; height: testCase.height }
    }
    // The panel's own window, as the application shows it (without the floating decoration, so
    // the test can give it the keyboard).
    Component {
        id: panelComponent
        FloatingRecordingPanel { visible: true }
    }
    Component {
        id: probeComponent
        ScreenPickerModel {}
    }
    Component {
        id: otherWindowComponent
        Window {
            width: 420
            height: 300
            visible: true
            title: "Planning board"
        }
    }

    function initTestCase() {
        // Recordings are transcribed by the tiny speech model: without a model a transcription
        // fails and the meeting waits for one.
        verify(TestApp.placeTinySpeechModel())
    }
    function init() {
        TestApp.releaseAll()
    }

    function makeView(state) {
        const view = createTemporaryObject(viewComponent, testCase, { appState: state })
        verify(view !== null)
        return view
    }

    function startFromScreen(view, state) {
        mouseClick(findChild(view, "startRecordingButton"))
        tryCompare(view.screenPickerSheet, "opened", true)
        const picker = view.screenPicker
        tryCompare(picker.picker, "isLoading", false, 10000)
        compare(findChild(picker, "pickerPrimary").text, "Record (Audio Only)")
        mouseClick(findChild(picker, "pickerPrimary"))
        tryCompare(view.screenPickerSheet, "visible", false)
    }

    Component {
        id: spyComponent
        SignalSpy { signalName: "meetingProcessed" }
    }
    // Stops with the button and waits until the stop has written its files and the meeting
    // went through processing (quick with the tiny model). The button's own signal:
    // a click right after a sheet or the panel changed is now and then not delivered.
    function stopWith(button, state) {
        const processed = createTemporaryObject(spyComponent, testCase, { target: state })
        verify(button.visible && button.enabled)
        button.clicked()
        compare(state.isRecording, false)
        tryCompare(processed, "count", 1, 60000)
    }

    // The import dialog offers the one list of formats the decoder reads, and every file.
    function test_importDialogOffersEveryReadableFormat() {
        const view = makeView(TestApp.makeAppState())
        const dialog = findChild(view, "importDialog")
        verify(dialog !== null, "no import dialog")
        compare(dialog.nameFilters, ImportFormats.audioNameFilters)
        for (const pattern of ["*.m4a", "*.flac", "*.ogg", "*.opus", "*.webm", "*.mkv", "*.wma", "*.caf"])
            verify(dialog.nameFilters[0].indexOf(pattern + " ") >= 0, pattern)
        compare(dialog.nameFilters[dialog.nameFilters.length - 1], "All files (*)")
    }

    function test_idleScreen() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        compare(findChild(view, "clock").text, "00:00")
        compare(findChild(view, "statusLine").text, "Choose a source and start recording")
        verify(findChild(view, "startRecordingButton").visible)
        verify(findChild(view, "captureModePicker").visible)
        verify(!findChild(view, "deviceStatusBar").visible)
        compare(findChild(view, "startRecordingButton").symbol, "speaker.wave.3.fill")
        compare(findChild(view, "modeExplanation").text, "Captures system audio + your mic — for online meetings")
        // A mode segment sets the next recording's mode and removes a pending error.
        state.recordingErrorMessage = "No microphone found. Connect an audio input device and try again."
        verify(findChild(view, "errorBanner").visible)
        mouseClick(findChild(view, "mode-Microphone"))
        compare(state.audioService.captureMode, 1)
        compare(findChild(view, "modeExplanation").text, "Captures your mic only — for in-person meetings")
        compare(findChild(view, "startRecordingButton").symbol, "mic.fill")
        compare(state.recordingErrorMessage, "")
        verify(!findChild(view, "errorBanner").visible)
    }

    function test_microphoneMenuFromTheSoundServer() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        const model = view.viewModel
        model.refreshDevices()
        // The test server's virtual microphone.
        tryVerify(() => model.micMenu.count >= 5, 10000)
        compare(findChild(view, "micLabel").text, "System Default")
        mouseClick(findChild(view, "micMenuButton"))
        const menu = findChild(view, "micMenu")
        tryCompare(menu, "opened", true)
        const first = menu.itemAt(0)
        compare(first.text, "System Default")
        let device = null
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.deviceId === "vmic")
                device = item
        }
        verify(device !== null)
        compare(menu.itemAt(menu.count - 1).text, "Refresh Devices")
        device.triggered()
        compare(state.audioService.selectedMicDeviceID, "vmic")
        compare(findChild(view, "micLabel").text, device.text)
        first.triggered()
        compare(state.audioService.selectedMicDeviceID, "")
        compare(findChild(view, "micLabel").text, "System Default")
    }

    // Start on the recording screen, a note and a snapshot in the floating panel, stop: the
    // meeting keeps both.
    function test_recordWithNoteAndSnapshot() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        startFromScreen(view, state)
        tryCompare(state, "isRecording", true, 20000)
        compare(state.recordingErrorMessage, "")
        verify(findChild(view, "stopButton").visible)
        verify(findChild(view, "deviceStatusBar").visible)
        compare(findChild(view, "deviceStatusBar").viewModel.deviceChips.count, 2)
        compare(findChild(view, "statusLine").text, "Capturing system audio…")
        const meetingId = state.pendingMeetingId

        const panel = createTemporaryObject(panelComponent, testCase, { appState: state })
        verify(panel !== null)
        const card = panel.view
        tryCompare(panel, "height", 68)
        waitForRendering(card)
        mouseClick(findChild(card, "expandButton"))
        tryCompare(panel, "height", 212)
        const editor = findChild(card, "noteEditor")
        tryVerify(() => editor.visible && editor.width > 0)
        // Keys go to the active window: the panel, once the note field was clicked.
        panel.requestActivate()
        tryCompare(panel, "active", true, 10000)
        editor.forceActiveFocus()
        tryCompare(editor, "activeFocus", true)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Space)
        for (const ch of "Ship it")
            keyClick(ch)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(editor.text, "")
        compare(state.pendingUserNotes.length, 1)
        compare(state.pendingUserNotes[0].text, "Ship it")
        verify(card.noteSaved)

        // The button's own signal: a click right after the note field gave up the keyboard is
        // sometimes not delivered to the second test window.
        const snap = findChild(card, "panel-snap")
        verify(snap.visible && snap.enabled, "the snapshot button cannot be pressed")
        snap.clicked()
        tryCompare(state.screenSampler, "capturedScreenshotCount", 1, 15000)

        stopWith(findChild(card, "panel-stop"), state)
        const meeting = state.meetingById(meetingId)
        compare(meeting.id, meetingId)
        compare(meeting.userNotes.length, 1)
        compare(meeting.userNotes[0].text, "Ship it")
        compare(meeting.screenshots.length, 1)
        verify(findChild(view, "startRecordingButton").visible)
    }

    Component {
        id: durationSpyComponent
        SignalSpy { signalName: "recordingDurationChanged" }
    }

    // Paused, the shown time stands and no sound is kept; resumed, the clock counts the paused
    // stretch and the capture goes on. Stopped, the idle clock reads the meeting's own length.
    function test_pauseHoldsTheClockAndTheCapture() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        const audio = state.audioService
        const clock = findChild(view, "clock")
        startFromScreen(view, state)
        tryCompare(state, "isRecording", true, 20000)
        tryVerify(() => audio.recordingDuration >= 1 && audio.recordedDuration > 0, 20000)
        verify(clock.text !== "00:00")
        waitForRendering(view)

        mouseClick(findChild(view, "pauseButton"))
        verify(audio.isPaused)
        compare(findChild(view, "statusLine").text, "Paused")
        compare(findChild(view, "pauseButton").symbol, "play.fill")
        const heldDuration = audio.recordingDuration
        const heldText = clock.text
        compare(heldText, view.viewModel.formattedDuration)
        const durationSpy = createTemporaryObject(durationSpyComponent, testCase, { target: audio })
        const recordedEarly = audio.recordedDuration
        // The pause lasts while the sound server plays 2.5 s of tone into the microphone.
        const tone = TestApp.playTone("micfeed", 2.5)
        verify(tone !== null, "no tone")
        tryCompare(tone, "playing", false, 60000)
        verify(tone.played, "the tone was not played")
        compare(durationSpy.count, 0)
        compare(audio.recordingDuration, heldDuration)
        compare(clock.text, heldText)
        // Not capturing: over the tone's pause the files gained no more than the sound captured
        // before it.
        verify(audio.recordedDuration - recordedEarly < 1.0,
               "recorded " + (audio.recordedDuration - recordedEarly) + " s while paused")

        mouseClick(findChild(view, "pauseButton"))
        verify(!audio.isPaused)
        compare(findChild(view, "statusLine").text, "Capturing system audio…")
        tryVerify(() => audio.recordingDuration > heldDuration, 10000)
        tryCompare(clock, "text", view.viewModel.formattedDuration)
        verify(clock.text !== heldText)
        const recordedAtResume = audio.recordedDuration
        tryVerify(() => audio.recordedDuration > recordedAtResume, 10000)
        const meetingId = state.pendingMeetingId
        stopWith(findChild(view, "stopButton"), state)
        const meeting = state.meetingById(meetingId)
        compare(meeting.id, meetingId)
        // The pause is in the time since the start, not in the meeting.
        verify(audio.recordingDuration - meeting.duration >= 2, audio.recordingDuration + " s and " + meeting.duration + " s")
        const seconds = Math.floor(meeting.duration)
        const twoDigits = (n) => (n < 10 ? "0" : "") + n
        compare(clock.text, twoDigits(Math.floor(seconds / 60)) + ":" + twoDigits(seconds % 60))
    }

    // A screen chosen in a picker while a start is under way is sampled once the recording
    // runs; meanwhile the idle controls wait.
    function test_screenChosenDuringTheStartIsSampled() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        const idleControls = ["startRecordingButton", "importAudioButton", "newMeetingButton", "captureModePicker"]
        for (const name of idleControls)
            verify(findChild(view, name).enabled, name)
        mouseClick(findChild(view, "startRecordingButton"))
        tryCompare(view.screenPickerSheet, "opened", true)
        const picker = view.screenPicker
        tryCompare(picker.picker, "isLoading", false, 10000)
        // Another start (a notification's "Record", the detected meeting's "Record Now").
        state.startRecordingFromUi()
        verify(view.viewModel.isStarting)
        verify(!state.isRecording)
        for (const name of idleControls)
            verify(!findChild(view, name).enabled, name + " while starting")
        // The display tile follows "Audio Only"; answered before the start has finished.
        picker.picker.select(1)
        compare(findChild(picker, "pickerPrimary").text, "Capture & Record")
        const primary = findChild(picker, "pickerPrimary")
        verify(primary.visible && primary.enabled, "the picker's button cannot be pressed")
        primary.clicked()
        verify(view.viewModel.isStarting)
        tryCompare(view.screenPickerSheet, "visible", false)
        tryCompare(state, "isRecording", true, 20000)
        verify(!view.viewModel.isStarting)
        // The screen follows once the start has taken its own last steps, on a later turn.
        tryCompare(state.screenSampler, "isCapturing", true, 10000)
        compare(findChild(view, "pillText").text.indexOf("Screen • "), 0)
        stopWith(findChild(view, "stopButton"), state)
        compare(state.meetings.count, 1)
        for (const name of idleControls)
            verify(findChild(view, name).enabled, name + " after the stop")
    }

    // A picker opened while idle that answers after a recording began joins that recording
    // instead of starting a second one.
    function test_idlePickerAfterAStartJoinsTheRecording() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        mouseClick(findChild(view, "startRecordingButton"))
        tryCompare(view.screenPickerSheet, "opened", true)
        const picker = view.screenPicker
        tryCompare(picker.picker, "isLoading", false, 10000)
        state.startRecordingFromUi()
        tryCompare(state, "isRecording", true, 20000)
        const meetingId = state.pendingMeetingId
        // The display tile follows "Audio Only".
        picker.picker.select(1)
        compare(findChild(picker, "pickerPrimary").text, "Capture & Record")
        mouseClick(findChild(picker, "pickerPrimary"))
        tryCompare(view.screenPickerSheet, "visible", false)
        compare(state.pendingMeetingId, meetingId)
        verify(state.screenSampler.isCapturing)
        compare(findChild(view, "pillText").text.indexOf("Screen • "), 0)
        stopWith(findChild(view, "stopButton"), state)
        compare(state.meetings.count, 1)
    }

    // "Audio Only" while recording starts nothing.
    function test_addScreenSkipStartsNothing() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        startFromScreen(view, state)
        tryCompare(state, "isRecording", true, 20000)
        verify(findChild(view, "addScreenButton").visible)
        mouseClick(findChild(view, "addScreenButton"))
        tryCompare(view.screenPickerSheet, "opened", true)
        const picker = view.screenPicker
        tryCompare(picker.picker, "isLoading", false, 10000)
        mouseClick(findChild(picker, "pickerSkip"))
        tryCompare(view.screenPickerSheet, "visible", false)
        verify(!state.screenSampler.isCapturing)
        verify(state.isRecording)
        stopWith(findChild(view, "stopButton"), state)
    }

    function test_failedStartShowsUnderTheDock() {
        const state = TestApp.makeAppStateOnSoundServer("unix:/nonexistent/corvinta-sound")
        const view = makeView(state)
        view.viewModel.soundSettingsSearchPath = ["/nonexistent"]
        startFromScreen(view, state)
        tryVerify(() => state.recordingErrorMessage.length > 0, 20000)
        verify(!state.isRecording)
        const banner = findChild(view, "errorBanner")
        verify(banner.visible)
        compare(findChild(banner, "errorMessage").text, state.recordingErrorMessage)
        verify(findChild(view, "startRecordingButton").visible)
        verify(!view.viewModel.isStarting)
        for (const name of ["startRecordingButton", "importAudioButton", "newMeetingButton", "captureModePicker"])
            verify(findChild(view, name).enabled, name + " after the failed start")
        // Not an error the sound settings mend, and none installed: no button.
        verify(!findChild(banner, "errorSettingsButton").visible)
        state.recordingErrorMessage = "No microphone found. Connect an audio input device and try again."
        verify(view.viewModel.isAudioCaptureError)
        verify(!findChild(banner, "errorSettingsButton").visible)
        // "Start Recording" clears it before the picker opens.
        mouseClick(findChild(view, "startRecordingButton"))
        compare(state.recordingErrorMessage, "")
        verify(!banner.visible)
    }

    function test_pickerTiles() {
        const state = TestApp.makeAppState()
        const other = createTemporaryObject(otherWindowComponent, testCase)
        tryCompare(other, "visible", true)
        const view = makeView(state)
        mouseClick(findChild(view, "startRecordingButton"))
        tryCompare(view.screenPickerSheet, "opened", true)
        const pickerView = view.screenPicker
        const picker = pickerView.picker
        tryCompare(picker, "isLoading", false, 10000)
        // Audio Only and the one display first; this application's own windows get no tile.
        verify(picker.count >= 2)
        compare(picker.data(picker.index(0, 0), Qt.DisplayRole), "Audio Only")
        compare(picker.data(picker.index(1, 0), Qt.DisplayRole), "Full Screen")
        for (let i = 0; i < picker.count; ++i)
            verify(picker.data(picker.index(i, 0), Qt.DisplayRole) !== "Planning board",
                   picker.ownClassName + " / " + picker.data(picker.index(i, 0), Qt.UserRole + 4))
        tryVerify(() => picker.thumbnailCaptures >= 1)
        tryVerify(() => picker.data(picker.index(1, 0), Qt.UserRole + 6).length > 0, 10000)
        compare(findChild(pickerView, "pickerPrimary").isPrimary, false)
        picker.select(1)
        compare(findChild(pickerView, "pickerPrimary").isPrimary, true)
        // "Skip" hands back nothing: idle, that is an audio-only start; cancel it here by
        // closing the sheet instead.
        view.showScreenPicker = false
        tryCompare(view.screenPickerSheet, "visible", false)
        verify(!state.isRecording)
    }

    function test_pickerListsWindowsOfOtherApplications() {
        const state = TestApp.makeAppState()
        const other = createTemporaryObject(otherWindowComponent, testCase)
        tryCompare(other, "visible", true)
        const view = makeView(state)
        mouseClick(findChild(view, "startRecordingButton"))
        tryCompare(view.screenPickerSheet, "opened", true)
        const picker = view.screenPicker.picker
        tryCompare(picker, "isLoading", false, 10000)
        verify(picker.count >= 2)
        view.showScreenPicker = false
        tryCompare(view.screenPickerSheet, "visible", false)
        // Seen as another application's window, the test's own window gets a tile.
        const second = createTemporaryObject(probeComponent, testCase,
                                             { appState: state, ownClassName: "Another" })
        verify(second !== null)
        second.load()
        tryCompare(second, "isLoading", false, 10000)
        let titles = []
        for (let i = 0; i < second.count; ++i)
            titles.push(second.data(second.index(i, 0), Qt.DisplayRole))
        verify(titles.indexOf("Planning board") > 0, JSON.stringify(titles))
    }

    function test_waveformStaysInItsRow() {
        const state = TestApp.makeAppState()
        const view = makeView(state)
        const waveform = findChild(view, "waveform")
        waveform.audioLevels = Array(300).fill(1.0)
        for (const i of [0, 40, 79]) {
            const r = waveform.barRect(i)
            verify(r.y >= 0 && r.y + r.height <= waveform.height + 0.001, i)
        }
        const levels = Array(300).fill(0.0)
        levels[299] = 0.5
        waveform.audioLevels = levels
        verify(waveform.barRect(79).height > waveform.barRect(0).height)
    }

    function test_panelSizes() {
        const state = TestApp.makeAppState()
        const panel = createTemporaryObject(panelComponent, testCase, { appState: state })
        const card = panel.view
        tryCompare(panel, "height", 68)
        waitForRendering(card)
        compare(panel.width, 236)
        compare(findChild(card, "expandButton").contentItem.name, "chevron.up")
        mouseClick(findChild(card, "expandButton"))
        tryCompare(panel, "height", 212)
        compare(findChild(card, "expandButton").contentItem.name, "chevron.down")
        // A blank note cannot be sent.
        const editor = findChild(card, "noteEditor")
        tryVerify(() => editor.visible)
        verify(findChild(card, "notePlaceholder").visible)
        editor.text = " "
        verify(!findChild(card, "sendNoteButton").enabled)
        verify(!findChild(card, "notePlaceholder").visible)
        editor.text = ""
        verify(findChild(card, "notePlaceholder").visible)
        mouseClick(findChild(card, "expandButton"))
        tryCompare(panel, "height", 68)
    }
}
