import QtQuick
import Corvinta.Design
import Corvinta.State

// The first-run flow over the whole window: OnboardingView of Corvinta.Onboarding.
// Until that module lands, a welcome with "Get Started". The flow ends by closing its sheet
// (ViewEnvironment.dismiss()); the main view then stores that the tour was finished.
Item {
    id: screen
    required property AppState appState
    required property PermissionManager perms

    Column {
        anchors.centerIn: parent
        spacing: 16
        EmptyStateView {
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Welcome to Corvinta"
            detail: "Your meetings, recorded and summarised on this computer."
            icon: "sparkles"
        }
        LiquidButtonStyle {
            objectName: "onboardingContinue"
            anchors.horizontalCenter: parent.horizontalCenter
            isPrimary: true
            text: "Get Started"
            focus: true
            onClicked: screen.ViewEnvironment.dismiss()
        }
    }
}
