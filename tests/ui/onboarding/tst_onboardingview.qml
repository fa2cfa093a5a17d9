import QtQuick
import QtTest
import Corvinta.Onboarding
import Corvinta.State
import Corvinta.Testing
import Corvinta.OnboardingTest

// The first-run flow's decisions over a real application state: which card shows for the
// microphone's status, what each permission says when it is missing, the model card's
// states, the rows, and the way into the tour.
TestCase {
    id: testCase
    name: "OnboardingView"
    width: 1000
    height: 900
    when: windowShown
    visible: true

    OnboardingFixture { id: fixture }
    Component { id: viewComponent; OnboardingView { width: 1000; height: 900 } }

    readonly property int notDetermined: PermissionManager.MicStatus.notDetermined
    readonly property int denied: PermissionManager.MicStatus.denied
    readonly property int authorized: PermissionManager.MicStatus.authorized

    function init() { TestApp.releaseAll() }

    // A flow over a new state: mic status, window access and notification status as the
    // desktop answers them; models ready or not.
    function makeFlow(mic, windows, notifications, modelsReady) {
        const state = TestApp.makeAppState(0)
        TestApp.setModelsReady(state, modelsReady === true)
        const perms = fixture.makePermissions(state.settings, mic, windows === true,
                                              notifications === undefined ? PermissionManager.NotificationStatus.denied : notifications)
        const view = createTemporaryObject(viewComponent, testCase, { appState: state, perms: perms })
        verify(view !== null)
        const flow = findChild(view, "onboardingFlow")
        flow.checkIntervalMs = 20
        return { view: view, state: state, perms: perms, flow: flow }
    }
    function child(root, name) {
        const found = findChild(root, name)
        verify(found !== null, "no item " + name)
        return found
    }
    function captionOf(row) { return child(row, "permissionCaption").text }
    // Waits for the card of the flow's step to finish coming in.
    function cardShown(f) {
        tryCompare(child(f.view, f.flow.step === OnboardingFlow.Permission ? "permissionCard" : "modelCard"), "opacity", 1)
    }

    function test_firstCard_data() {
        return [
            { tag: "not determined", mic: 0, step: OnboardingFlow.Permission, allow: true, help: false,
              caption: "Required to record and transcribe meetings" },
            { tag: "no microphone", mic: 2, step: OnboardingFlow.Permission, allow: false, help: true,
              caption: "No microphone found on the sound server" },
            { tag: "restricted", mic: 1, step: OnboardingFlow.Permission, allow: false, help: true,
              caption: "Restricted by system policy" },
            { tag: "authorised", mic: 3, step: OnboardingFlow.ModelSetup, allow: false, help: false,
              caption: "Access granted — Orbly can hear you" },
        ]
    }
    function test_firstCard(data) {
        const f = makeFlow(data.mic, true)
        compare(f.flow.step, data.step)
        compare(captionOf(child(f.view, "micRow")), data.caption)
        const card = child(f.view, "permissionCard")
        if (data.step === OnboardingFlow.Permission) {
            tryCompare(card, "visible", true)
            compare(child(f.view, "allowMicButton").visible, data.allow)
            compare(child(f.view, "micHelp").visible, data.help)
            compare(child(f.view, "checkMicButton").visible, data.help)
        }
        // The dot of the current card is the long one.
        const dots = child(f.view, "stepDots")
        tryCompare(dots.children[0], "width", data.step === OnboardingFlow.Permission ? 22 : 7)
        tryCompare(dots.children[1], "width", data.step === OnboardingFlow.ModelSetup ? 22 : 7)
        tryCompare(child(f.view, "modelCard"), "visible", data.step === OnboardingFlow.ModelSetup)
    }

    function test_allowMicrophoneMovesOn() {
        const f = makeFlow(notDetermined, false)
        cardShown(f)
        fixture.setMic(authorized)
        mouseClick(child(f.view, "allowMicButton"))
        tryCompare(f.flow, "step", OnboardingFlow.ModelSetup)
        compare(f.flow.waitingForReturn, false)
        tryCompare(child(f.view, "permissionCard"), "visible", false)
    }

    // The sound server answers no: the flow says what to fix, goes on checking after
    // "Check Again", and moves on by itself once a microphone appears.
    function test_missingMicrophoneIsCheckedUntilItAppears() {
        const f = makeFlow(denied, false)
        cardShown(f)
        compare(child(f.view, "micWaiting").visible, false)
        const probes = fixture.micProbeCount
        mouseClick(child(f.view, "checkMicButton"))
        verify(f.flow.waitingForReturn)
        verify(child(f.view, "micWaiting").visible)
        tryVerify(() => fixture.micProbeCount >= probes + 3, 5000, "the timer re-reads the sound server")
        compare(f.flow.step, OnboardingFlow.Permission)
        fixture.setMic(authorized)
        tryCompare(f.flow, "step", OnboardingFlow.ModelSetup)
        compare(f.flow.waitingForReturn, false)
        // Nothing re-reads once the flow has stopped waiting.
        const after = f.flow.recheckCount
        fixture.setMic(denied)
        f.perms.refresh()
        compare(f.flow.step, OnboardingFlow.ModelSetup)
        compare(f.flow.recheckCount, after)
    }

    function test_optionalPermissions_data() {
        return [
            { tag: "window access", row: "windowAccessRow",
              missing: "Enables Google Meet, Zoom web, Teams in browser. Needs an X11 session or a Wayland desktop that lists its windows (sway and other wlroots desktops), then choose Check.",
              granted: "Granted — browser meeting detection active" },
            { tag: "notifications", row: "notificationRow",
              missing: "Needed to alert you when a meeting is detected. Start your desktop's notification service, then choose Check.",
              granted: "Granted — meeting alerts will appear" },
        ]
    }
    // Missing, a permission says what to do and offers "Check"; granted later, the check
    // shows it, and the flow stays on the permission card (only the microphone gates).
    function test_optionalPermissions(data) {
        const f = makeFlow(denied, false, PermissionManager.NotificationStatus.denied)
        const row = child(f.view, data.row)
        cardShown(f)
        compare(captionOf(row), data.missing)
        compare(child(row, "permissionAction").text, "Check")
        verify(child(row, "permissionAction").visible)
        fixture.setWindowAccess(true)
        fixture.setNotifications(PermissionManager.NotificationStatus.authorized)
        mouseClick(child(row, "permissionAction"))
        tryCompare(child(row, "permissionCaption"), "text", data.granted)
        compare(child(row, "permissionAction").visible, false)
        verify(child(row, "permissionBadge").visible)
        verify(f.flow.waitingForReturn)
        compare(f.flow.step, OnboardingFlow.Permission)
    }

    // A Wayland desktop that lists no windows: the row says titles are not visible there, with
    // XWayland's windows readable too, and turns to granted once the desktop lists them.
    function test_windowTitlesNotVisible() {
        const f = makeFlow(denied, true)
        fixture.setWindowTitlesVisible(false)
        f.perms.refresh()
        const row = child(f.view, "windowAccessRow")
        cardShown(f)
        compare(f.perms.windowTitlesVisible, false)
        compare(captionOf(row), "Window titles are not visible on this desktop, so meetings are detected only in X11 (XWayland) windows. Recording and notes work as usual.")
        verify(child(row, "permissionAction").visible)
        fixture.setWindowTitlesVisible(true)
        mouseClick(child(row, "permissionAction"))
        tryCompare(child(row, "permissionCaption"), "text", "Granted — browser meeting detection active")
        compare(child(row, "permissionAction").visible, false)
    }

    // Provisional authorisation is not granted.
    function test_provisionalNotificationsAreNotGranted() {
        const f = makeFlow(denied, true, PermissionManager.NotificationStatus.provisional)
        cardShown(f)
        verify(child(child(f.view, "notificationRow"), "permissionAction").visible)
    }

    // Statuses: 0 not downloaded, 1 downloading, 2 ready, 3 error; speech, text, vision.
    function test_modelCard_data() {
        return [
            { tag: "all ready", models: [2, 2, 2], card: OnboardingFlow.Ready, title: "Orbly is ready!",
              button: "takeTourButton", enabled: true },
            { tag: "one failed, one downloading", models: [3, 1, 0], card: OnboardingFlow.Failed, title: "Download failed",
              button: "retryDownloadButton", enabled: false },
            { tag: "one failed, nothing downloading", models: [2, 3, 0], card: OnboardingFlow.Failed, title: "Download failed",
              button: "retryDownloadButton", enabled: true },
            { tag: "downloading", models: [2, 1, 0], card: OnboardingFlow.Downloading, title: "Setting up Orbly",
              button: "", enabled: false },
            // Nothing fetches the missing models: the card offers to start.
            { tag: "stalled", models: [0, 0, 0], card: OnboardingFlow.Stalled, title: "Setting up Orbly",
              button: "startDownloadButton", enabled: true },
        ]
    }
    function test_modelCard(data) {
        const f = makeFlow(authorized, true)
        for (let i = 0; i < 3; ++i)
            fixture.setModel(f.state, i, data.models[i], data.models[i] === 1 ? 0.5 : 0)
        compare(f.flow.modelCard, data.card)
        compare(child(child(f.view, "modelHeading"), "headingTitle").text, data.title)
        cardShown(f)
        for (const name of ["takeTourButton", "retryDownloadButton", "startDownloadButton"]) {
            compare(child(f.view, name).visible, name === data.button, name)
            if (name === data.button)
                compare(child(f.view, name).enabled, data.enabled)
        }
    }

    function test_modelRow_data() {
        return [
            { tag: "queued", status: 0, progress: 0, written: 0, total: 0, badge: "Queued", bar: false, detail: "", retry: false },
            { tag: "started", status: 1, progress: 0, written: 0, total: 0, badge: "0%", bar: true, detail: "", retry: false },
            { tag: "almost", status: 1, progress: 0.999, written: 1500000, total: 2000000000, badge: "99%", bar: true,
              detail: "1.5 MB / 2.00 GB", retry: false },
            { tag: "whole", status: 1, progress: 1.0, written: 2000000000, total: 2000000000, badge: "100%", bar: true,
              detail: "2.00 GB / 2.00 GB", retry: false },
            { tag: "ready", status: 2, progress: 1, written: 0, total: 0, badge: "Ready", bar: false, detail: "", retry: false },
            { tag: "failed", status: 3, progress: 0.4, written: 5, total: 10, badge: "Failed", bar: false, detail: "", retry: true },
        ]
    }
    function test_modelRow(data) {
        const f = makeFlow(authorized, true)
        fixture.setModel(f.state, 2, data.status, data.progress, data.written, data.total)
        const row = child(f.view, "visionRow")
        cardShown(f)
        compare(child(row, "rowStatus").text, data.badge)
        compare(child(row, "progressBar").visible, data.bar)
        const detail = child(row, "downloadDetail")
        compare(detail.visible, data.detail.length > 0)
        if (data.detail.length > 0)
            verify(detail.text.startsWith(data.detail), detail.text)
        compare(child(row, "rowRetry").visible, data.retry)
        // The row shows the model's real size.
        compare(child(row, "modelSize").text, f.state.modelManager.visionModel.sizeDescription)
        verify(child(row, "modelSize").text.length > 0)
    }

    // A failed download is tried again from its row: the model loads again (and fails again,
    // the hub being unreachable here), the others stay as they were.
    function test_retryFromRow() {
        const f = makeFlow(authorized, true)
        fixture.setModel(f.state, 0, 2)
        fixture.setModel(f.state, 1, 2)
        fixture.setModel(f.state, 2, 3)
        const row = child(f.view, "visionRow")
        cardShown(f)
        const retry = child(row, "rowRetry")
        verify(retry.enabled)
        let sawDownloading = false
        const watch = () => { if (f.state.modelManager.visionModel.status === ModelKinds.Downloading) sawDownloading = true }
        f.state.modelManager.visionModelChanged.connect(watch)
        mouseClick(retry)
        tryVerify(() => sawDownloading, 10000, "the vision model loads again")
        tryCompare(child(row, "rowStatus"), "text", "Failed", 30000)
        compare(f.state.modelManager.transcriptionModel.status, ModelKinds.Ready)
        compare(f.state.modelManager.summarizationModel.status, ModelKinds.Ready)
        f.state.modelManager.visionModelChanged.disconnect(watch)
    }

    // The stalled card's "Download Models" starts the load of what is missing.
    function test_stalledCardStartsTheDownload() {
        const f = makeFlow(authorized, true)
        compare(f.flow.modelCard, OnboardingFlow.Stalled)
        cardShown(f)
        let sawDownloading = false
        const watch = () => { if (f.state.modelManager.transcriptionModel.status === ModelKinds.Downloading) sawDownloading = true }
        f.state.modelManager.transcriptionModelChanged.connect(watch)
        mouseClick(child(f.view, "startDownloadButton"))
        tryVerify(() => sawDownloading, 10000, "the speech model loads")
        // Here the hub is unreachable: the card ends on "Download failed" with its retry.
        tryCompare(f.flow, "modelCard", OnboardingFlow.Failed, 60000)
        tryCompare(f.flow, "anyDownloading", false, 60000)
        tryCompare(child(f.view, "retryDownloadButton"), "enabled", true, 60000)
        f.state.modelManager.transcriptionModelChanged.disconnect(watch)
    }

    // Offline, "Retry Download" fails again at once; it is still seen to run: from the click
    // until the last model has been tried, the button turns its ring in place of its symbol
    // and takes no second click.
    function test_retryIsSeenToRun() {
        const f = makeFlow(authorized, true)
        for (let i = 0; i < 3; ++i)
            fixture.setModel(f.state, i, 3)
        cardShown(f)
        const button = child(f.view, "retryDownloadButton")
        const spinner = child(button, "busySpinner")
        verify(button.enabled)
        verify(!spinner.visible)
        let visionTried = false
        let whenVisionFailed = null
        const watch = () => {
            const status = f.state.modelManager.visionModel.status
            if (status === ModelKinds.Downloading)
                visionTried = true
            else if (visionTried && status === ModelKinds.Error && whenVisionFailed === null)
                whenVisionFailed = { enabled: button.enabled, busy: spinner.visible }
        }
        f.state.modelManager.visionModelChanged.connect(watch)
        mouseClick(button)
        compare(f.flow.retrying, true)
        verify(!button.enabled)
        verify(spinner.visible)
        tryVerify(() => whenVisionFailed !== null, 30000, "the vision model, the last one, is tried again")
        compare(whenVisionFailed.enabled, false)
        compare(whenVisionFailed.busy, true)
        tryCompare(f.flow, "retrying", false, 30000)
        verify(button.enabled)
        verify(!spinner.visible)
        compare(f.flow.modelCard, OnboardingFlow.Failed)
        f.state.modelManager.visionModelChanged.disconnect(watch)
    }

    // "Take a Tour" replaces the cards and the dots with the tour; a model failing later
    // does not bring the cards back.
    function test_takeTour() {
        const f = makeFlow(authorized, true, PermissionManager.NotificationStatus.authorized, true)
        compare(f.flow.modelCard, OnboardingFlow.Ready)
        cardShown(f)
        mouseClick(child(f.view, "takeTourButton"))
        compare(f.flow.step, OnboardingFlow.FeatureWalkthrough)
        const tour = child(f.view, "featureTour")
        compare(findChild(tour, "tourState").idx, 0)
        tryCompare(child(f.view, "modelCard"), "visible", false)
        tryCompare(child(f.view, "stepDots"), "visible", false)
        fixture.setModel(f.state, 1, 3)
        compare(f.flow.step, OnboardingFlow.FeatureWalkthrough)
        // The tour's end is the flow's.
        let dismissed = 0
        f.view.dismissRequested.connect(() => dismissed += 1)
        findChild(tour, "tourState").finish()
        compare(dismissed, 1)
    }

    // Without every model ready, the tour cannot be taken.
    function test_takeTourNeedsEveryModel() {
        const f = makeFlow(authorized, true)
        fixture.setModel(f.state, 0, 2)
        f.flow.takeTour()
        compare(f.flow.step, OnboardingFlow.ModelSetup)
    }
}
