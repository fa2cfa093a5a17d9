import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
import Corvinta.Models
import Corvinta.Today
import Corvinta.Calendar
import Corvinta.Recording

// The root of the main window: the sidebar, the screen of the current mode, the calendar
// picker, the meeting and screen-picker sheets the screens ask for, the model, settings and
// feedback sheets, the reinstall banner and the first-run flow.
//   MainView { appState: state; perms: permissions; settings: store }
Item {
    id: root
    required property AppState appState
    required property PermissionManager perms
    required property SettingsStore settings

    // The calendar's search text and granularity live as long as the main view.
    property string searchText: ""
    property string calendarViewType: "Week"
    property bool showOnboarding: false
    property bool showFeedbackSheet: false
    // The meeting whose document shows in the meeting sheet; the screen picker of "Record".
    property string openMeetingId: ""
    property bool showScreenPicker: false
    readonly property bool onboardingTourCompleted: completedFlag
    property bool completedFlag: settings.get(SettingsKeys.onboardingCompleted) === true

    implicitWidth: 1300
    implicitHeight: 860

    // The first-run flow shows unless the microphone is authorised, every model is ready and
    // the tour was finished; decided once, when the view comes on screen.
    // The microphone's first answer comes from the sound server in the background; when the
    // decision hangs on it, it waits for that answer.
    property bool awaitingMicAnswer: false
    function decideOnboarding() {
        awaitingMicAnswer = onboardingTourCompleted && perms.micStatus === PermissionManager.MicStatus.notDetermined
        if (awaitingMicAnswer)
            return
        const micOk = perms.micAuthorized
        const modelsOk = micOk && appState.modelManager.allModelsReady
        showOnboarding = !(micOk && modelsOk && onboardingTourCompleted)
    }
    function finishOnboarding() {
        settings.setValue(SettingsKeys.onboardingCompleted, true)
        showOnboarding = false
    }
    Component.onCompleted: decideOnboarding()

    Connections {
        target: root.perms
        enabled: root.awaitingMicAnswer
        function onMicStatusChanged() { root.decideOnboarding() }
    }
    Connections {
        target: root.settings
        function onValueChanged(key: string, value: var) {
            if (key !== SettingsKeys.onboardingCompleted)
                return
            root.completedFlag = value === true
            if (!root.completedFlag)
                root.showOnboarding = true
        }
    }

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        SidebarView {
            id: sidebar
            objectName: "sidebar"
            SplitView.minimumWidth: 230
            SplitView.preferredWidth: 260
            SplitView.maximumWidth: 300
            appState: root.appState
            onFeedbackRequested: root.showFeedbackSheet = true
        }

        Item {
            id: detail
            SplitView.fillWidth: true

            Item {
                id: toolbar
                anchors.top: parent.top
                width: parent.width
                height: root.appState.navigation.currentView === AppState.AppViewMode.Calendar ? 44 : 0
                CalendarSegmentedPicker {
                    objectName: "calendarPicker"
                    visible: root.appState.navigation.currentView === AppState.AppViewMode.Calendar
                    anchors.centerIn: parent
                    options: ["Day", "Week", "Month", "Year"]
                    selection: root.calendarViewType
                    onSelected: option => root.calendarViewType = option
                }
            }

            // One screen at a time; on a mode change the old one fades out while the new one
            // fades in (0.2 s, ease in and out).
            StackView {
                id: screens
                objectName: "screens"
                anchors.top: toolbar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                readonly property int mode: root.appState.navigation.currentView
                onModeChanged: root.showScreen(StackView.Transition)
                Component.onCompleted: root.showScreen(StackView.Immediate)
                replaceEnter: Transition {
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.InOutQuad }
                }
                replaceExit: Transition {
                    NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.InOutQuad }
                }
            }
        }
    }

    function screenFor(mode: int): Component {
        switch (mode) {
        case AppState.AppViewMode.Calendar: return calendarScreen
        case AppState.AppViewMode.Notes: return notesScreen
        case AppState.AppViewMode.Search: return searchScreen
        case AppState.AppViewMode.Orbly: return orblyScreen
        case AppState.AppViewMode.Record: return recordingScreen
        default: return todayScreen
        }
    }
    // Makes the screen of the current mode; the calendar's two values stay bound both ways.
    // The sheets a screen asked for go with it.
    function showScreen(operation: int) {
        const mode = appState.navigation.currentView
        openMeetingId = ""
        showScreenPicker = false
        const properties = { appState: appState }
        if (mode === AppState.AppViewMode.Today)
            properties.stageClock = stageClock
        const item = screens.depth === 0 ? screens.push(screenFor(mode), properties, operation)
                                         : screens.replace(null, screenFor(mode), properties, operation)
        if (mode === AppState.AppViewMode.Today || mode === AppState.AppViewMode.Calendar) {
            item.meetingOpenRequested.connect(meetingId => root.openMeetingId = meetingId)
            item.screenPickerRequested.connect(() => root.showScreenPicker = true)
        }
        if (mode === AppState.AppViewMode.Calendar) {
            item.searchText = Qt.binding(() => root.searchText)
            item.calendarViewType = Qt.binding(() => root.calendarViewType)
            item.searchTextEdited.connect(text => root.searchText = text)
            item.calendarViewTypeEdited.connect(viewType => root.calendarViewType = viewType)
        }
    }
    // Sees every processing stage begin, whether the feed is shown or not.
    ProcessingStageClock { id: stageClock; appState: root.appState }
    // The screens of the modes; each slot file names the module that fills it.
    Component { id: todayScreen; TodayScreen { objectName: "todayScreen" } }
    Component {
        id: calendarScreen
        CalendarScreen { objectName: "calendarScreen"; searchText: ""; calendarViewType: "Week" }
    }
    Component { id: notesScreen; NotesScreen { objectName: "notesScreen" } }
    Component { id: searchScreen; SearchScreen { objectName: "searchScreen" } }
    Component { id: orblyScreen; OrblyScreen { objectName: "orblyScreen" } }
    Component { id: recordingScreen; RecordingScreen { objectName: "recordingScreen" } }
    Component { id: modelsContent; ModelManagementView {} }
    Component { id: settingsContent; SettingsScreen { objectName: "settingsContent" } }
    Component { id: feedbackContent; FeedbackScreen {} }
    Component { id: onboardingContent; OnboardingScreen {} }
    // The document a chosen meeting opens in. The sheet that shows it builds it from another
    // file's Loader, so the component cannot be bound to this file's ids.
    // qmllint disable unqualified
    Component { id: meetingDocument; MeetingDocument { appState: root.appState } }
    // qmllint enable unqualified

    MeetingDetailSheet {
        id: meetingSheet
        objectName: "meetingSheet"
        meetingId: root.openMeetingId
        documentComponent: meetingDocument
        presented: root.openMeetingId.length > 0
        onClosed: root.openMeetingId = ""
    }
    // "Record" from the feed or the calendar: the picker starts the recording with the chosen
    // screen itself (or adds the screen to a recording begun meanwhile) and then signals
    // `answered()`; the sheet only closes.
    ModalSheet {
        objectName: "screenPickerSheet"
        presented: root.showScreenPicker
        onClosed: root.showScreenPicker = false
        sheetContent: screenPicker
        contentProperties: ({ appState: root.appState })
    }
    // qmllint disable unqualified
    Component {
        id: screenPicker
        ScreenPickerPrompt {
            objectName: "screenPicker"
            onAnswered: root.showScreenPicker = false
        }
    }
    // qmllint enable unqualified

    ModalSheet {
        id: modelsSheet
        objectName: "modelsSheet"
        minimumWidth: 700
        minimumHeight: 600
        presented: root.appState.navigation.selectedNavItem === AppState.NavigationItem.Models
        onClosed: if (root.appState.navigation.selectedNavItem === AppState.NavigationItem.Models) root.appState.navigation.selectedNavItem = AppState.NavigationItem.None
        sheetContent: modelsContent
        contentProperties: ({ appState: root.appState })
        contentTopMargin: modelsClose.height + 20
        LiquidButtonStyle {
            id: modelsClose
            objectName: "modelsClose"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 10
            text: "Close"
            onClicked: root.appState.navigation.selectedNavItem = AppState.NavigationItem.None
        }
    }

    ModalSheet {
        id: settingsSheet
        objectName: "settingsSheet"
        minimumWidth: 640
        minimumHeight: 520
        presented: root.appState.navigation.selectedNavItem === AppState.NavigationItem.Settings
        onClosed: if (root.appState.navigation.selectedNavItem === AppState.NavigationItem.Settings) root.appState.navigation.selectedNavItem = AppState.NavigationItem.None
        sheetContent: settingsContent
        contentProperties: ({ appState: root.appState, settings: root.settings })
    }

    ModalSheet {
        id: feedbackSheet
        objectName: "feedbackSheet"
        minimumWidth: 520
        minimumHeight: 480
        presented: root.showFeedbackSheet
        onClosed: root.showFeedbackSheet = false
        sheetContent: feedbackContent
        contentProperties: ({ appState: root.appState })
    }
    StorageErrorBanner {
        objectName: "storageErrorBanner"
        z: 997
        width: parent.width
        visible: root.appState.storageErrorMessage.length > 0
        message: root.appState.storageErrorMessage
        onDismiss: root.appState.storageErrorMessage = ""
    }
    ReinstallPermissionBanner {
        objectName: "permissionBanner"
        z: 998
        width: parent.width
        readonly property bool shown: root.perms.needsPermissionReset
        y: shown ? 0 : -height
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: Motion.springDuration(0.38, 0.82); easing: Motion.spring(0.38, 0.82) } }
        Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.38, 0.82); easing: Motion.spring(0.38, 0.82) } }
        isBusy: root.perms.isResettingPermissions
        onFix: root.perms.resetPermissionsAndRelaunch()
        onDismiss: root.perms.needsPermissionReset = false
    }

    // The first-run flow covers the window, the banner included, and takes every click and
    // key while it shows.
    ModalSheet {
        id: onboardingOverlay
        objectName: "onboardingOverlay"
        cover: true
        z: 999
        closePolicy: Popup.NoAutoClose
        presented: root.showOnboarding
        // The flow closes itself (ViewEnvironment.dismiss()) when the user finishes it; the
        // flag is stored before the overlay animates away.
        onAboutToHide: if (root.showOnboarding) root.finishOnboarding()
        background: Rectangle { color: Theme.windowBackground }
        enter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.springDuration(0.45, 0.85); easing: Motion.spring(0.45, 0.85) }
                NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: Motion.springDuration(0.45, 0.85); easing: Motion.spring(0.45, 0.85) }
            }
        }
        exit: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.springDuration(0.45, 0.85); easing: Motion.spring(0.45, 0.85) }
                NumberAnimation { property: "scale"; from: 1; to: 0.97; duration: Motion.springDuration(0.45, 0.85); easing: Motion.spring(0.45, 0.85) }
            }
        }
        sheetContent: onboardingContent
        contentProperties: ({ appState: root.appState, perms: root.perms })
    }
}
