import QtQuick
import QtTest
import Corvinta.Shell

TestCase {
    id: testCase
    name: "MainView"
    width: 1300
    height: 860
    when: windowShown
    visible: true

    Component {
        id: stateComponent
        QtObject {
            property string currentView: "today"
            property string selectedNavItem: "Record"
            property bool isRecording: false
            property var feedbackService: QtObject { property int resets: 0; function resetState() { resets++ } }
            property var modelManager: QtObject {
                property bool allModelsReady: true
                property var transcriptionModel: null
                property var summarizationModel: null
                property string lastError: ""
            }
        }
    }
    Component {
        id: permsComponent
        QtObject {
            property bool micAuthorized: true
            property bool needsPermissionReset: false
            property bool isResettingPermissions: false
            function resetPermissionsAndRelaunch() { isResettingPermissions = true }
        }
    }
    Component {
        id: settingsComponent
        QtObject {
            property var values: ({})
            signal valueChanged(string key, var value)
            function get(key) { return values[key] }
            function setValue(key, value) { values[key] = value; valueChanged(key, value) }
        }
    }
    Component { id: mainComponent; MainView { width: 1300; height: 860 } }

    function makeMain(completed, micOk, modelsReady) {
        var state = createTemporaryObject(stateComponent, testCase)
        state.modelManager.allModelsReady = modelsReady
        var perms = createTemporaryObject(permsComponent, testCase, { micAuthorized: micOk })
        var settings = createTemporaryObject(settingsComponent, testCase)
        if (completed !== undefined)
            settings.values = { "orblyOnboardingCompleted": completed }
        var main = createTemporaryObject(mainComponent, testCase, { appState: state, perms: perms, settings: settings })
        return { main: main, state: state, perms: perms, settings: settings }
    }

    function test_onboardingDecision_data() {
        return [
            { tag: "first start", completed: undefined, mic: true, models: true, shown: true },
            { tag: "model missing", completed: true, mic: true, models: false, shown: true },
            { tag: "mic missing", completed: true, mic: false, models: true, shown: true },
            { tag: "all met", completed: true, mic: true, models: true, shown: false },
        ]
    }
    function test_onboardingDecision(data) {
        var m = makeMain(data.completed, data.mic, data.models)
        compare(m.main.showOnboarding, data.shown)
    }

    function test_finishAndRetakeTour() {
        var m = makeMain(undefined, true, true)
        verify(m.main.showOnboarding)
        m.main.finishOnboarding()
        compare(m.settings.get("orblyOnboardingCompleted"), true)
        verify(!m.main.showOnboarding)
        m.settings.setValue("orblyOnboardingCompleted", false)
        verify(m.main.showOnboarding)
    }

    function test_sheetsFollowNavigationItem_data() {
        return [
            { tag: "Models", item: "Models", models: true, settings: false },
            { tag: "Settings", item: "Settings", models: false, settings: true },
            { tag: "Record", item: "Record", models: false, settings: false },
            { tag: "Meetings", item: "Meetings", models: false, settings: false },
            { tag: "Search", item: "Search", models: false, settings: false },
        ]
    }
    function test_sheetsFollowNavigationItem(data) {
        var m = makeMain(true, true, true)
        m.state.selectedNavItem = data.item
        compare(findChild(m.main, "modelsSheet").visible, data.models)
        compare(findChild(m.main, "settingsSheet").visible, data.settings)
        if (data.models) {
            findChild(m.main, "modelsSheet").closeRequested()
            compare(m.state.selectedNavItem, "")
        }
    }

    function test_calendarPickerOnlyInCalendarAndKeepsChoice() {
        var m = makeMain(true, true, true)
        var picker = findChild(m.main, "calendarPicker")
        verify(!picker.visible)
        m.state.currentView = "calendar"
        verify(picker.visible)
        compare(picker.selection, "Week")
        findChild(picker, "segment-Month").clicked()
        compare(m.main.calendarViewType, "Month")
        m.state.currentView = "search"
        m.state.currentView = "calendar"
        compare(picker.selection, "Month")
    }

    function test_sidebarRowsAndFooter() {
        var m = makeMain(true, true, true)
        var sidebar = findChild(m.main, "sidebar")
        verify(findChild(sidebar, "nav-today").isSelected)
        findChild(sidebar, "nav-orbly").clicked()
        compare(m.state.currentView, "orbly")
        m.state.currentView = "notes"
        verify(!findChild(sidebar, "nav-today").isSelected && !findChild(sidebar, "nav-orbly").isSelected)

        compare(findChild(sidebar, "nav-today").badge, "")
        m.state.isRecording = true
        compare(findChild(sidebar, "nav-today").badge, "●")
        verify(findChild(sidebar, "recordingDot").visible)

        findChild(sidebar, "settingsButton").clicked()
        compare(m.state.selectedNavItem, "Settings")
        findChild(sidebar, "feedbackButton").clicked()
        compare(m.state.feedbackService.resets, 1)
        verify(findChild(m.main, "feedbackSheet").visible)
    }

    function test_permissionBanner() {
        var m = makeMain(true, true, true)
        var banner = findChild(m.main, "permissionBanner")
        tryCompare(banner, "visible", false)
        m.perms.needsPermissionReset = true
        tryCompare(banner, "visible", true)
        verify(findChild(banner, "fixButton").visible)
        findChild(banner, "fixButton").clicked()
        verify(m.perms.isResettingPermissions)
        verify(!findChild(banner, "fixButton").visible && !findChild(banner, "dismissButton").visible)
        m.perms.isResettingPermissions = false
        findChild(banner, "dismissButton").clicked()
        compare(m.perms.needsPermissionReset, false)
    }
}
