import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvinta.Models

// The root of the main window: the sidebar, the screen of the current mode, the model and
// settings sheets, the reinstall banner and the first-run overlay.
//   MainView { appState: App.state; perms: App.permissions; settings: App.settings }
Item {
    id: root
    required property var appState
    required property var perms
    // The settings store (get/setValue, valueChanged).
    required property var settings

    property string searchText: ""
    property string calendarViewType: "Week"
    property bool showOnboarding: false
    readonly property bool onboardingTourCompleted: completedFlag
    property bool completedFlag: settings.get("orblyOnboardingCompleted") === true
                                 || settings.get("orblyOnboardingCompleted") === "true"
    // Screens not part of this module are given by the application: mode name → Component.
    property var screens: ({})
    property Component onboardingComponent: null
    property Component settingsComponent: null
    property Component feedbackComponent: null

    implicitWidth: 1300
    implicitHeight: 860

    function decideOnboarding() {
        var micOk = perms.micAuthorized === true
        var modelsOk = micOk && appState.modelManager && appState.modelManager.allModelsReady
        showOnboarding = !(micOk && modelsOk && onboardingTourCompleted)
    }
    function finishOnboarding() {
        settings.setValue("orblyOnboardingCompleted", true)
        showOnboarding = false
    }
    Component.onCompleted: decideOnboarding()

    Connections {
        target: root.settings
        function onValueChanged(key, value) {
            if (key !== "orblyOnboardingCompleted")
                return
            root.completedFlag = value === true || value === "true"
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
        }

        Item {
            id: detail
            SplitView.fillWidth: true

            Item {
                id: toolbar
                anchors.top: parent.top
                width: parent.width
                height: root.appState.currentView === "calendar" ? 44 : 0
                CalendarSegmentedPicker {
                    objectName: "calendarPicker"
                    visible: root.appState.currentView === "calendar"
                    anchors.centerIn: parent
                    options: ["Day", "Week", "Month", "Year"]
                    selection: root.calendarViewType
                    onSelected: function (option) { root.calendarViewType = option }
                }
            }

            Loader {
                id: screenLoader
                objectName: "screenLoader"
                anchors.top: toolbar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                property string mode: root.appState.currentView
                sourceComponent: root.screens[mode] !== undefined ? root.screens[mode] : emptyScreen
                opacity: 0
                onLoaded: fadeIn.restart()
                NumberAnimation on opacity { id: fadeIn; from: 0; to: 1; duration: 200; easing.type: Easing.InOutQuad }
            }
        }
    }

    Component {
        id: emptyScreen
        EmptyScreen {
            readonly property var texts: ({
                today: ["Today", "Today's meetings appear here.", "sun.max"],
                calendar: ["Calendar", "Your meetings by day, week, month and year.", "calendar"],
                notes: ["Quick Notes", "Notes you jot down appear here.", "doc.text"],
                search: ["Search", "Search across every meeting.", "magnifyingglass"],
                orbly: ["Orbly", "Ask about your meetings.", "sparkles"],
            })
            title: texts[root.appState.currentView] ? texts[root.appState.currentView][0] : ""
            detail: texts[root.appState.currentView] ? texts[root.appState.currentView][1] : ""
            icon: texts[root.appState.currentView] ? texts[root.appState.currentView][2] : "doc.text"
        }
    }

    SheetFrame {
        id: modelsSheet
        objectName: "modelsSheet"
        minimumWidth: 700
        minimumHeight: 600
        showCloseButton: true
        visible: root.appState.selectedNavItem === "Models"
        onCloseRequested: if (root.appState.selectedNavItem === "Models") root.appState.selectedNavItem = ""
        ModelManagementView {
            anchors.fill: parent
            modelManager: root.appState.modelManager
        }
    }

    SheetFrame {
        id: settingsSheet
        objectName: "settingsSheet"
        minimumWidth: 640
        minimumHeight: 520
        visible: root.appState.selectedNavItem === "Settings"
        onCloseRequested: if (root.appState.selectedNavItem === "Settings") root.appState.selectedNavItem = ""
        Loader {
            anchors.fill: parent
            active: settingsSheet.visible
            sourceComponent: root.settingsComponent !== null ? root.settingsComponent : settingsPlaceholder
        }
    }
    Component {
        id: settingsPlaceholder
        Item {
            EmptyScreen { anchors.fill: parent; title: "Settings"; detail: ""; icon: "gearshape" }
            LiquidButtonStyle {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                text: "Done"
                onClicked: root.appState.selectedNavItem = ""
            }
        }
    }

    SheetFrame {
        id: feedbackSheet
        objectName: "feedbackSheet"
        minimumWidth: 520
        minimumHeight: 480
        visible: sidebar.showFeedbackSheet
        onCloseRequested: sidebar.showFeedbackSheet = false
        Loader {
            anchors.fill: parent
            active: feedbackSheet.visible
            sourceComponent: root.feedbackComponent
        }
    }

    ReinstallPermissionBanner {
        objectName: "permissionBanner"
        z: 998
        width: parent.width
        y: root.perms.needsPermissionReset ? 0 : -height
        opacity: root.perms.needsPermissionReset ? 1 : 0
        visible: opacity > 0
        Behavior on y { SpringAnimation { spring: 3; damping: 0.82 } }
        Behavior on opacity { NumberAnimation { duration: 250 } }
        isBusy: root.perms.isResettingPermissions
        onFix: root.perms.resetPermissionsAndRelaunch()
        onDismiss: root.perms.needsPermissionReset = false
    }

    Item {
        id: onboardingOverlay
        objectName: "onboardingOverlay"
        z: 999
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.showOnboarding ? 1 : 0
        scale: root.showOnboarding ? 1 : 0.97
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
        Rectangle { anchors.fill: parent; color: Theme.windowBackground }
        Loader {
            anchors.fill: parent
            active: root.showOnboarding || onboardingOverlay.visible
            sourceComponent: root.onboardingComponent !== null ? root.onboardingComponent : onboardingPlaceholder
        }
    }
    Component {
        id: onboardingPlaceholder
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 16
                EmptyScreen {
                    width: 400; height: 140
                    title: "Welcome to Corvinta"
                    detail: "Your meetings, recorded and summarised on this computer."
                    icon: "sparkles"
                }
                LiquidButtonStyle {
                    objectName: "onboardingContinue"
                    anchors.horizontalCenter: parent.horizontalCenter
                    isPrimary: true
                    text: "Get Started"
                    onClicked: root.finishOnboarding()
                }
            }
        }
    }
}
