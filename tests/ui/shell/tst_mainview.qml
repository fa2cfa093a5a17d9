import QtQuick
import QtTest
import Corvinta.Shell
import Corvinta.State
import Corvinta.Testing

TestCase {
    id: testCase
    name: "MainView"
    width: 1300
    height: 860
    when: windowShown
    visible: true

    Component { id: mainComponent; MainView { width: 1300; height: 860 } }

    // What the previous test made goes once its screens are gone.
    function init() { TestApp.releaseAll() }

    // A main view over a real application state: `completed` is the stored tour flag
    // (undefined: never stored), `mic` the microphone grant, `models` whether all three
    // models are ready.
    function makeMain(completed, mic, models, meetings) {
        const state = TestApp.makeAppState(meetings || 0)
        TestApp.setModelsReady(state, models)
        const settings = state.settings
        if (completed !== undefined)
            settings.setValue(SettingsKeys.onboardingCompleted, completed)
        const perms = TestApp.makePermissions(settings, mic)
        const main = createTemporaryObject(mainComponent, testCase, { appState: state, perms: perms, settings: settings })
        verify(main !== null)
        return { main: main, state: state, perms: perms, settings: settings }
    }

    function test_onboardingDecision_data() {
        return [
            { tag: "first start", completed: undefined, mic: true, models: true, shown: true },
            { tag: "model missing", completed: true, mic: true, models: false, shown: true },
            { tag: "mic missing", completed: true, mic: false, models: true, shown: true },
            { tag: "tour not finished", completed: false, mic: true, models: true, shown: true },
            { tag: "all met", completed: true, mic: true, models: true, shown: false },
        ]
    }
    function test_onboardingDecision(data) {
        const m = makeMain(data.completed, data.mic, data.models)
        compare(m.main.showOnboarding, data.shown)
        compare(findChild(m.main, "onboardingOverlay").visible, data.shown)
    }

    function test_finishAndRetakeTour() {
        const m = makeMain(undefined, true, true)
        verify(m.main.showOnboarding)
        // The flow's end: the tour's "Get Started" or "Skip tour".
        tryVerify(() => findChild(m.main, "onboardingView") !== null)
        findChild(m.main, "onboardingView").dismissRequested()
        compare(m.settings.get(SettingsKeys.onboardingCompleted), true)
        verify(!m.main.showOnboarding)
        tryCompare(findChild(m.main, "onboardingOverlay"), "visible", false)
        // "Retake Tour" clears the flag: the flow comes back.
        m.settings.setValue(SettingsKeys.onboardingCompleted, false)
        verify(m.main.showOnboarding)
        tryCompare(findChild(m.main, "onboardingOverlay"), "opened", true)
    }

    function test_onboardingOverlayTakesEveryClick() {
        const m = makeMain(undefined, true, true)
        tryCompare(findChild(m.main, "onboardingOverlay"), "opened", true)
        // A click where the sidebar's Orbly row lies reaches the overlay, not the row.
        const row = findChild(m.main, "nav-orbly")
        const p = row.mapToItem(m.main, row.width / 2, row.height / 2)
        mouseClick(m.main, p.x, p.y)
        compare(m.state.navigation.currentView, AppState.AppViewMode.Today)
        keyClick(Qt.Key_Escape)
        verify(m.main.showOnboarding)
    }

    function test_sheetsFollowNavigationItem_data() {
        return [
            { tag: "Models", item: AppState.NavigationItem.Models, models: true, settings: false },
            { tag: "Settings", item: AppState.NavigationItem.Settings, models: false, settings: true },
            { tag: "Record", item: AppState.NavigationItem.Record, models: false, settings: false },
            { tag: "Meetings", item: AppState.NavigationItem.Meetings, models: false, settings: false },
            { tag: "Search", item: AppState.NavigationItem.Search, models: false, settings: false },
        ]
    }
    function test_sheetsFollowNavigationItem(data) {
        const m = makeMain(true, true, true)
        m.state.navigation.selectedNavItem = data.item
        tryCompare(findChild(m.main, "modelsSheet"), "visible", data.models)
        tryCompare(findChild(m.main, "settingsSheet"), "visible", data.settings)
    }

    function test_sheetClosesEveryWayAndReopens_data() {
        return [
            { tag: "models by Escape", item: AppState.NavigationItem.Models, sheet: "modelsSheet", close: "escape" },
            { tag: "models by Close", item: AppState.NavigationItem.Models, sheet: "modelsSheet", close: "modelsClose" },
            { tag: "settings by Escape", item: AppState.NavigationItem.Settings, sheet: "settingsSheet", close: "escape" },
            { tag: "settings by Done", item: AppState.NavigationItem.Settings, sheet: "settingsSheet", close: "doneButton" },
        ]
    }
    function test_sheetClosesEveryWayAndReopens(data) {
        const m = makeMain(true, true, true)
        const sheet = findChild(m.main, data.sheet)
        for (let round = 0; round < 2; ++round) {
            m.state.navigation.selectedNavItem = data.item
            tryCompare(sheet, "opened", true)
            if (data.close === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(m.main, data.close))
            tryCompare(sheet, "visible", false)
            compare(m.state.navigation.selectedNavItem, AppState.NavigationItem.None)
        }
    }

    function test_feedbackSheetClosesAndReopens() {
        const m = makeMain(true, true, true)
        const sheet = findChild(m.main, "feedbackSheet")
        for (let round = 0; round < 2; ++round) {
            mouseClick(findChild(m.main, "feedbackButton"))
            tryCompare(sheet, "opened", true)
            verify(findChild(m.main, "sendButton"), "the feedback form is in the sheet")
            if (round === 0)
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(m.main, "closeButton"))
            tryCompare(sheet, "visible", false)
            verify(!m.main.showFeedbackSheet)
        }
    }

    // The dot follows a real recording on the test sound server: it grows in when the
    // recording starts, and when it stops it hides only once its fade has run to the end.
    function test_recordingDotRunsItsAnimations() {
        const m = makeMain(true, true, true)
        const dot = findChild(m.main, "recordingDot")
        const seen = { hiddenAtOpacity: -1 }
        const watch = Qt.createQmlObject("import QtQuick; Connections { property var seen; "
                                         + "function onVisibleChanged() { if (!target.visible) seen.hiddenAtOpacity = target.opacity } }",
                                         testCase)
        watch.seen = seen
        watch.target = dot
        verify(!dot.visible)
        m.state.startRecordingFromUi()
        tryCompare(m.state, "isRecording", true, 30000)
        tryCompare(dot, "visible", true)
        tryCompare(dot, "opacity", 1)
        tryCompare(dot, "scale", 1)
        compare(findChild(m.main, "nav-today").badge, "●")
        m.state.stopRecordingAndProcess()
        tryCompare(m.state, "isRecording", false, 30000)
        tryCompare(dot, "visible", false)
        compare(seen.hiddenAtOpacity, 0)
        compare(findChild(m.main, "nav-today").badge, "")
        watch.destroy()
        // The stopped recording's processing ends before the state is let go.
        tryCompare(m.state, "activeProcessingTasks", 0, 30000)
    }

    // "Record" on the feed and on the calendar opens the screen picker; what is chosen there
    // is the screen the new recording samples, as on the recording screen. The calendar then
    // shows the running recording over its grid.
    function test_recordFromFeedAndCalendarCarriesTheScreen_data() {
        return [
            { tag: "feed, display", view: AppState.AppViewMode.Today, screen: "todayScreen", row: 1, overlay: false },
            { tag: "calendar, display", view: AppState.AppViewMode.Calendar, screen: "calendarScreen", row: 1, overlay: true },
            { tag: "feed, audio only", view: AppState.AppViewMode.Today, screen: "todayScreen", row: 0, overlay: false },
        ]
    }
    function test_recordFromFeedAndCalendarCarriesTheScreen(data) {
        const m = makeMain(true, true, true)
        m.state.navigation.currentView = data.view
        tryVerify(() => findChild(m.main, data.screen) !== null)
        const screen = findChild(m.main, data.screen)
        tryCompare(screen, "opacity", 1)
        mouseClick(findChild(screen, "newMeetingButton"))
        const record = findChild(screen, "recordItem")
        tryCompare(record, "visible", true)
        record.triggered()
        const sheet = findChild(m.main, "screenPickerSheet")
        tryCompare(sheet, "opened", true)
        tryVerify(() => findChild(sheet, "screenPicker") !== null)
        const picker = findChild(sheet, "screenPicker")
        tryCompare(picker.picker, "isLoading", false, 10000)
        verify(picker.picker.count > data.row)
        picker.picker.select(data.row)
        mouseClick(findChild(picker, "pickerPrimary"))
        tryCompare(sheet, "visible", false)
        tryCompare(m.state, "isRecording", true, 30000)
        compare(m.state.recordingErrorMessage, "")
        compare(m.state.screenSampler.isCapturing, data.row > 0)
        const overlay = findChild(screen, "recordingOverlayView")
        compare(overlay !== null, data.overlay)
        if (overlay)
            tryVerify(() => findChild(overlay, "stopButton").visible)
        m.state.stopRecordingAndProcess()
        tryCompare(m.state, "isRecording", false, 30000)
        tryVerify(() => findChild(screen, "recordingOverlayView") === null)
        tryCompare(m.state, "activeProcessingTasks", 0, 30000)
    }

    // An import from the feed or the calendar opens in the user's folders (never the process's
    // working folder), and a chosen file that is no recording is refused with a sentence there.
    // The feed and the calendar ask; the main view's one meeting sheet shows the document,
    // closes and opens again. A meeting another screen hands to the calendar opens as the
    // calendar comes up.
    function test_screensOpenMeetingsInTheOneSheet_data() {
        return [
            { tag: "feed", view: AppState.AppViewMode.Today, screen: "todayScreen", asker: "todayView" },
            { tag: "calendar", view: AppState.AppViewMode.Calendar, screen: "calendarScreen", asker: "dashboard" },
        ]
    }
    function test_screensOpenMeetingsInTheOneSheet(data) {
        const m = makeMain(true, true, true, 1)
        const id = m.state.meetings.data(m.state.meetings.index(0, 0), 257) + ""
        m.state.navigation.currentView = data.view
        tryVerify(() => findChild(m.main, data.screen) !== null)
        const screen = findChild(m.main, data.screen)
        const sheet = findChild(m.main, "meetingSheet")
        for (let round = 0; round < 2; ++round) {
            findChild(screen, data.asker).meetingOpenRequested(id)
            tryCompare(sheet, "opened", true)
            compare(m.main.openMeetingId, id)
            tryVerify(() => findChild(sheet, "docHeader") !== null)
            mouseClick(findChild(sheet, "closeSheetButton"))
            tryCompare(sheet, "visible", false)
            compare(m.main.openMeetingId, "")
        }
        // A sheet goes with the screen that asked for it.
        findChild(screen, data.asker).meetingOpenRequested(id)
        tryCompare(sheet, "opened", true)
        m.state.navigation.currentView = AppState.AppViewMode.Notes
        tryCompare(sheet, "visible", false)
        compare(m.main.openMeetingId, "")
    }
    function test_meetingHandedToTheCalendarOpensThere() {
        const m = makeMain(true, true, true, 1)
        const id = m.state.meetings.data(m.state.meetings.index(0, 0), 257) + ""
        m.state.navigation.selectedMeetingId = id
        m.state.navigation.currentView = AppState.AppViewMode.Calendar
        const sheet = findChild(m.main, "meetingSheet")
        tryCompare(sheet, "opened", true)
        compare(m.main.openMeetingId, id)
        compare(m.state.navigation.selectedMeetingId, "")
    }

    function test_refusedImportFromFeedOrCalendarShowsThere_data() {
        return [
            { tag: "feed", view: AppState.AppViewMode.Today, screen: "todayScreen" },
            { tag: "calendar", view: AppState.AppViewMode.Calendar, screen: "calendarScreen" },
        ]
    }
    function test_refusedImportFromFeedOrCalendarShowsThere(data) {
        const m = makeMain(true, true, true)
        m.state.navigation.currentView = data.view
        tryVerify(() => findChild(m.main, data.screen) !== null)
        const screen = findChild(m.main, data.screen)
        const dialog = findChild(screen, "importDialog")
        compare(dialog.currentFolder, ImportFormats.startFolder)
        dialog.selectedFile = "file:///dev/null"
        dialog.accepted()
        tryVerify(() => m.state.importErrorMessage.length > 0)
        compare(m.state.importErrorMessage, "Couldn't import \u201cnull\u201d: it is a device, not a file.")
        const alert = findChild(screen, "importErrorAlert")
        tryCompare(alert, "opened", true)
        compare(findChild(alert, "alertMessage").text, m.state.importErrorMessage)
        mouseClick(findChild(alert, "alertOkButton"))
        compare(m.state.importErrorMessage, "")
        tryCompare(alert, "visible", false)
        compare(m.state.meetings.rowCount(), 0)
    }

    // A start from the feed or the calendar that fails says why on that screen.
    function test_failedStartFromFeedOrCalendarShowsThere_data() {
        return [
            { tag: "feed", view: AppState.AppViewMode.Today, screen: "todayScreen" },
            { tag: "calendar", view: AppState.AppViewMode.Calendar, screen: "calendarScreen" },
        ]
    }
    function test_failedStartFromFeedOrCalendarShowsThere(data) {
        const state = TestApp.makeAppStateOnSoundServer("unix:/nonexistent/corvinta-sound")
        TestApp.setModelsReady(state, true)
        state.settings.setValue(SettingsKeys.onboardingCompleted, true)
        const perms = TestApp.makePermissions(state.settings, true)
        const main = createTemporaryObject(mainComponent, testCase, { appState: state, perms: perms, settings: state.settings })
        verify(main !== null)
        state.navigation.currentView = data.view
        tryVerify(() => findChild(main, data.screen) !== null)
        const screen = findChild(main, data.screen)
        tryCompare(screen, "opacity", 1)
        mouseClick(findChild(screen, "newMeetingButton"))
        const record = findChild(screen, "recordItem")
        tryCompare(record, "visible", true)
        record.triggered()
        tryVerify(() => findChild(main, "screenPicker") !== null)
        const picker = findChild(main, "screenPicker")
        tryCompare(picker.picker, "isLoading", false, 10000)
        mouseClick(findChild(picker, "pickerPrimary"))
        tryVerify(() => state.recordingErrorMessage.length > 0, 20000)
        verify(!state.isRecording)
        const alert = findChild(screen, "recordingErrorAlert")
        tryCompare(alert, "opened", true)
        compare(findChild(alert, "alertMessage").text, state.recordingErrorMessage)
        mouseClick(findChild(alert, "alertOkButton"))
        compare(state.recordingErrorMessage, "")
        tryCompare(alert, "visible", false)
    }

    function test_calendarPickerKeepsItsBinding() {
        const m = makeMain(true, true, true)
        const picker = findChild(m.main, "calendarPicker")
        verify(!picker.visible)
        m.state.navigation.currentView = AppState.AppViewMode.Calendar
        verify(picker.visible)
        compare(picker.selection, "Week")
        mouseClick(findChild(picker, "segment-Month"))
        compare(m.main.calendarViewType, "Month")
        compare(picker.selection, "Month")
        // A granularity set elsewhere (the calendar screen) still shows after the click.
        m.main.calendarViewType = "Day"
        compare(picker.selection, "Day")
        const calendar = findChild(m.main, "calendarScreen")
        calendar.calendarViewTypeEdited("Year")
        compare(picker.selection, "Year")
        compare(calendar.calendarViewType, "Year")
        m.state.navigation.currentView = AppState.AppViewMode.Search
        m.state.navigation.currentView = AppState.AppViewMode.Calendar
        compare(picker.selection, "Year")
    }

    function test_modeSwitchFadesTheOldScreenOut() {
        const m = makeMain(true, true, true)
        const today = findChild(m.main, "todayScreen")
        verify(today !== null)
        compare(today.opacity, 1)
        // Every opacity the old screen shows until it is gone.
        const opacities = []
        const onOpacity = () => opacities.push(today.opacity)
        today.opacityChanged.connect(onOpacity)
        m.state.navigation.currentView = AppState.AppViewMode.Orbly
        // While the new screen fades in the old one is still there, fading out.
        const orbly = findChild(m.main, "orblyScreen")
        verify(orbly !== null)
        verify(today.visible)
        verify(orbly.opacity < 1)
        tryCompare(orbly, "opacity", 1)
        tryVerify(() => findChild(m.main, "todayScreen") === null)
        // It went all the way out, not away at once.
        verify(opacities.indexOf(0) >= 0, "opacities " + opacities)
    }

    function test_sidebarRows() {
        const m = makeMain(true, true, true)
        verify(findChild(m.main, "nav-today").isSelected)
        mouseClick(findChild(m.main, "nav-orbly"))
        compare(m.state.navigation.currentView, AppState.AppViewMode.Orbly)
        // The notes mode has its own row, the only one selected while it is shown.
        mouseClick(findChild(m.main, "nav-notes"))
        compare(m.state.navigation.currentView, AppState.AppViewMode.Notes)
        verify(findChild(m.main, "nav-notes").isSelected)
        for (const row of ["nav-today", "nav-calendar", "nav-search", "nav-orbly"])
            verify(!findChild(m.main, row).isSelected)
        mouseClick(findChild(m.main, "settingsButton"))
        compare(m.state.navigation.selectedNavItem, AppState.NavigationItem.Settings)
    }

    function test_sidebarFromTheKeyboard() {
        const m = makeMain(true, true, true)
        // Keys go to the active window; a floating panel of an earlier recording may have been.
        const window = m.main.Window.window
        window.requestActivate()
        tryCompare(window, "active", true, 10000)
        const calendar = findChild(m.main, "nav-calendar")
        calendar.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(m.state.navigation.currentView, AppState.AppViewMode.Calendar)
        // Tab moves on to the next row (the notes row, then search); Enter presses it.
        keyClick(Qt.Key_Tab)
        verify(findChild(m.main, "nav-notes").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(findChild(m.main, "nav-search").activeFocus)
        keyClick(Qt.Key_Return)
        compare(m.state.navigation.currentView, AppState.AppViewMode.Search)
        compare(calendar.Accessible.role, Accessible.Button)
        compare(findChild(m.main, "feedbackButton").Accessible.name, "Send Feedback")
    }

    // A screen whose Part gives its field the focus when shown has it after a click on its
    // sidebar row: typed keys land there at once.
    function test_aScreenShownByItsRowTakesTheTypedKeys_data() {
        return [
            { tag: "search", row: "nav-search", field: "queryField" },
            { tag: "orbly", row: "nav-orbly", field: "chatEditor" },
        ]
    }
    function test_aScreenShownByItsRowTakesTheTypedKeys(data) {
        const m = makeMain(true, true, true)
        const window = m.main.Window.window
        window.requestActivate()
        tryCompare(window, "active", true, 10000)
        mouseClick(findChild(m.main, data.row))
        tryVerify(() => findChild(m.main, data.field) !== null)
        const field = findChild(m.main, data.field)
        tryVerify(() => field.activeFocus, 5000, "the field has the focus")
        keyClick("h")
        keyClick("i")
        compare(field.text, "hi")
    }

    function test_permissionBanner() {
        const m = makeMain(true, true, true)
        const banner = findChild(m.main, "permissionBanner")
        tryCompare(banner, "visible", false)
        m.perms.needsPermissionReset = true
        tryCompare(banner, "visible", true)
        verify(findChild(banner, "fixButton").visible)
        mouseClick(findChild(banner, "dismissButton"))
        compare(m.perms.needsPermissionReset, false)
        tryCompare(banner, "visible", false)
    }
}
