import QtQuick
import QtQuick.Layouts

// The first column of the main window: title with the recording dot, the four navigation
// rows that switch the main content, and the feedback and settings buttons.
Item {
    id: sidebar
    required property var appState
    property bool showFeedbackSheet: false
    signal feedbackRequested()

    VisualEffectView {
        anchors.fill: parent
        material: "sidebar"
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 18
            Layout.bottomMargin: 14
            spacing: 9
            Item { Layout.fillWidth: !sidebar.appState.isRecording }
            Text {
                text: "Corvinta"
                font.pointSize: 16
                font.bold: true
                color: Theme.labelPrimary
            }
            Item { Layout.fillWidth: true; visible: sidebar.appState.isRecording }
            Item { Layout.fillWidth: !sidebar.appState.isRecording }
            Rectangle {
                objectName: "recordingDot"
                visible: sidebar.appState.isRecording
                width: 7; height: 7; radius: 3.5
                color: Theme.recordingRed
                scale: visible ? 1 : 0.00001
                Behavior on scale { SpringAnimation { spring: 4; damping: 0.5 } }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderLight }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 10
            spacing: 2
            Repeater {
                model: [
                    { label: "Today", icon: "sun.max", activeIcon: "sun.max.fill", mode: "today" },
                    { label: "Calendar", icon: "calendar", activeIcon: "calendar", mode: "calendar" },
                    { label: "Search", icon: "magnifyingglass", activeIcon: "magnifyingglass", mode: "search" },
                    { label: "Orbly", icon: "sparkles", activeIcon: "sparkles", mode: "orbly" },
                ]
                delegate: NavItem {
                    required property var modelData
                    objectName: "nav-" + modelData.mode
                    Layout.fillWidth: true
                    label: modelData.label
                    icon: modelData.icon
                    activeIcon: modelData.activeIcon
                    badge: modelData.mode === "today" && sidebar.appState.isRecording ? "●" : ""
                    isSelected: sidebar.appState.currentView === modelData.mode
                    onClicked: if (sidebar.appState.currentView !== modelData.mode)
                                   sidebar.appState.currentView = modelData.mode
                }
            }
        }
        Item { Layout.fillHeight: true }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderLight }
        SidebarFooterButton {
            objectName: "feedbackButton"
            Layout.fillWidth: true
            icon: "bubble.left.and.bubble.right"
            label: "Send Feedback"
            accent: true
            onClicked: {
                if (sidebar.appState.feedbackService)
                    sidebar.appState.feedbackService.resetState()
                sidebar.showFeedbackSheet = true
                sidebar.feedbackRequested()
            }
        }
        SidebarFooterButton {
            objectName: "settingsButton"
            Layout.fillWidth: true
            icon: "gearshape"
            label: "Settings"
            onClicked: sidebar.appState.selectedNavItem = "Settings"
        }
    }
}
