import QtQuick
import QtTest
import Corvinta.Onboarding
import Corvinta.Shell
import Corvinta.State
import Corvinta.Testing
import Corvinta.OnboardingTest

// The first-run flow inside the main window: shown on a first start, finished by the tour,
// and skipped on the next start, also while the sound server has not answered yet.
TestCase {
    id: testCase
    name: "FirstStart"
    width: 1300
    height: 900
    when: windowShown
    visible: true

    OnboardingFixture { id: fixture }
    // The personalising step in a few milliseconds.
    TourTimings {
        id: quickTimings
        personalizingFirstTickMs: 5
        personalizingTickStepMs: 5
        personalizingContinueRevealMs: 5
        personalizingAutoContinueMs: 20
    }
    Component { id: mainComponent; MainView { width: 1300; height: 900 } }

    function init() { TestApp.releaseAll() }

    function makeMain(state, mic) {
        const perms = fixture.makePermissions(state.settings, mic, true, PermissionManager.NotificationStatus.authorized)
        const main = createTemporaryObject(mainComponent, testCase, { appState: state, perms: perms, settings: state.settings })
        verify(main !== null)
        return { main: main, perms: perms }
    }
    function child(root, name) {
        let found = null
        tryVerify(() => (found = findChild(root, name)) !== null, 5000, "no item " + name)
        return found
    }

    // A first start walks the whole flow to the main window; the next start goes straight there.
    function test_firstStartThenSecondStart() {
        const state = TestApp.makeAppState(0)
        TestApp.setModelsReady(state, true)
        const first = makeMain(state, PermissionManager.MicStatus.authorized)
        verify(first.main.showOnboarding)
        const overlay = child(first.main, "onboardingOverlay")
        tryCompare(overlay, "opened", true)
        const takeTour = child(first.main, "takeTourButton")
        tryCompare(child(first.main, "modelCard"), "opacity", 1)
        mouseClick(takeTour)
        const flow = child(first.main, "onboardingFlow")
        tryCompare(flow, "step", OnboardingFlow.FeatureWalkthrough)
        const tourView = child(child(first.main, "onboardingView"), "featureTour")
        tourView.timings = quickTimings
        const tour = child(tourView, "tourState")
        tour.userName = "Ada"
        tour.advance()
        tour.advance()
        tryCompare(tour, "idx", 3, 10000)
        compare(fixture.profileFile(state), "{\"name\":\"Ada\",\"useCases\":[]}")
        const skip = child(child(first.main, "onboardingView"), "skipTour")
        tryCompare(skip, "opacity", 1)
        mouseClick(skip)
        compare(state.settings.get(SettingsKeys.onboardingCompleted), true)
        tryCompare(overlay, "visible", false)
        first.main.destroy()

        const second = makeMain(state, PermissionManager.MicStatus.authorized)
        compare(second.main.showOnboarding, false)
        compare(child(second.main, "onboardingOverlay").visible, false)
    }

    // Offline, with the three models placed by hand in the folders and under the names the
    // README gives: the first start's model step finds them and the flow offers the tour. The
    // model hub is a closed port here, so nothing could have been downloaded.
    function test_offlineFirstStartWithTheModelsPlacedByHand() {
        verify(fixture.placeModelsByHand())
        const state = TestApp.makeAppState(0)
        const first = makeMain(state, PermissionManager.MicStatus.authorized)
        verify(first.main.showOnboarding)
        const flow = child(first.main, "onboardingFlow")
        fixture.startModelStep(state)
        tryCompare(state, "isInitializingModels", false, 120000)
        fixture.removeModels()
        compare(state.modelManager.transcriptionModel.status, ModelKinds.Ready)
        compare(state.modelManager.summarizationModel.status, ModelKinds.Ready)
        compare(state.modelManager.visionModel.status, ModelKinds.Ready)
        compare(flow.modelCard, OnboardingFlow.Ready)
        compare(flow.step, OnboardingFlow.ModelSetup)
        const takeTour = child(first.main, "takeTourButton")
        tryCompare(child(first.main, "modelCard"), "opacity", 1)
        verify(takeTour.visible)
        mouseClick(takeTour)
        tryCompare(flow, "step", OnboardingFlow.FeatureWalkthrough)
    }

    // The sound server answers after the window is shown: a finished onboarding waits for
    // that answer instead of taking "not yet known" for a missing microphone.
    function test_decisionWaitsForTheMicrophone_data() {
        return [
            { tag: "microphone found", answer: PermissionManager.MicStatus.authorized, shown: false },
            { tag: "no microphone", answer: PermissionManager.MicStatus.denied, shown: true },
        ]
    }
    function test_decisionWaitsForTheMicrophone(data) {
        const state = TestApp.makeAppState(0)
        TestApp.setModelsReady(state, true)
        state.settings.setValue(SettingsKeys.onboardingCompleted, true)
        const m = makeMain(state, PermissionManager.MicStatus.notDetermined)
        compare(m.main.showOnboarding, false)
        fixture.setMic(data.answer)
        m.perms.refresh()
        tryCompare(m.main, "showOnboarding", data.shown)
        // Decided once: a later change of the microphone does not bring the flow back or away.
        fixture.setMic(data.answer === PermissionManager.MicStatus.authorized ? PermissionManager.MicStatus.denied
                                                                              : PermissionManager.MicStatus.authorized)
        m.perms.refresh()
        compare(m.main.showOnboarding, data.shown)
    }

    // A first start shows the flow at once, whatever the microphone turns out to be.
    function test_firstStartDoesNotWait() {
        const state = TestApp.makeAppState(0)
        const m = makeMain(state, PermissionManager.MicStatus.notDetermined)
        verify(m.main.showOnboarding)
    }
}
