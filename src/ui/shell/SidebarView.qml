import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// The first column of the main window: title with the recording dot, the navigation
// rows that switch the main content, and the feedback and settings buttons.
Item {
    id: sidebar
    required property AppState appState
    // "Send Feedback": the main view opens the feedback sheet.
    signal feedbackRequested()

    readonly property bool recording: appState.isRecording

    VisualEffectView {
        anchors.fill: parent
        material: VisualEffectView.Sidebar
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: title.implicitHeight + 18 + 14
            // Without a recording the title is centred; with one it moves to the leading
            // edge and the dot sits at the trailing edge (spring, response 0.3 s, damping 0.825).
            Text {
                id: title
                text: "Corvinta"
                textFormat: Text.PlainText
                font.pointSize: 16
                font.bold: true
                color: Theme.labelPrimary
                y: 18
                x: sidebar.recording ? 16 : (header.width - width) / 2
                Behavior on x { NumberAnimation { duration: Motion.springDuration(0.3, 0.825); easing: Motion.spring(0.3, 0.825) } }
            }
            Rectangle {
                id: recordingDot
                objectName: "recordingDot"
                width: 7; height: 7; radius: 3.5
                color: Theme.recordingRed
                anchors.verticalCenter: title.verticalCenter
                x: header.width - 16 - width
                // Enters and leaves by scaling from almost nothing with a fade; it stays
                // visible until the leaving animation has run.
                scale: sidebar.recording ? 1 : 0.00001
                opacity: sidebar.recording ? 1 : 0
                visible: opacity > 0
                Behavior on scale { NumberAnimation { duration: Motion.springDuration(0.3, 0.825); easing: Motion.spring(0.3, 0.825) } }
                Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.3, 0.825); easing: Motion.spring(0.3, 0.825) } }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.borderLight }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 10
            spacing: 2
            NavItem {
                objectName: "nav-today"
                Layout.fillWidth: true
                label: "Today"; symbol: "sun.max"; activeSymbol: "sun.max.fill"
                badge: sidebar.recording ? "●" : ""
                isSelected: sidebar.appState.navigation.currentView === AppState.AppViewMode.Today
                onClicked: sidebar.appState.navigation.currentView = AppState.AppViewMode.Today
            }
            NavItem {
                objectName: "nav-record"
                Layout.fillWidth: true
                label: "Record"; symbol: "mic"; activeSymbol: "mic.fill"
                isSelected: sidebar.appState.navigation.currentView === AppState.AppViewMode.Record
                onClicked: sidebar.appState.navigation.currentView = AppState.AppViewMode.Record
            }
            NavItem {
                objectName: "nav-calendar"
                Layout.fillWidth: true
                label: "Calendar"; symbol: "calendar"; activeSymbol: "calendar"
                isSelected: sidebar.appState.navigation.currentView === AppState.AppViewMode.Calendar
                onClicked: sidebar.appState.navigation.currentView = AppState.AppViewMode.Calendar
            }
            NavItem {
                objectName: "nav-notes"
                Layout.fillWidth: true
                label: "Notes"; symbol: "note.text"; activeSymbol: "note.text"
                isSelected: sidebar.appState.navigation.currentView === AppState.AppViewMode.Notes
                onClicked: sidebar.appState.navigation.currentView = AppState.AppViewMode.Notes
            }
            NavItem {
                objectName: "nav-search"
                Layout.fillWidth: true
                label: "Search"; symbol: "magnifyingglass"; activeSymbol: "magnifyingglass"
                isSelected: sidebar.appState.navigation.currentView === AppState.AppViewMode.Search
                onClicked: sidebar.appState.navigation.currentView = AppState.AppViewMode.Search
            }
            NavItem {
                objectName: "nav-orbly"
                Layout.fillWidth: true
                label: "Orbly"; symbol: "sparkles"; activeSymbol: "sparkles"
                isSelected: sidebar.appState.navigation.currentView === AppState.AppViewMode.Orbly
                onClicked: sidebar.appState.navigation.currentView = AppState.AppViewMode.Orbly
            }
        }
        Item { Layout.fillHeight: true }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.borderLight }
        SidebarFooterButton {
            objectName: "feedbackButton"
            Layout.fillWidth: true
            symbol: "bubble.left.and.bubble.right"
            label: "Send Feedback"
            accent: true
            // Every opening starts from an idle status.
            onClicked: {
                sidebar.appState.feedbackService.resetState()
                sidebar.feedbackRequested()
            }
        }
        SidebarFooterButton {
            objectName: "settingsButton"
            Layout.fillWidth: true
            symbol: "gearshape"
            label: "Settings"
            onClicked: sidebar.appState.navigation.selectedNavItem = AppState.NavigationItem.Settings
        }
    }
}
