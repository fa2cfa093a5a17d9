import QtQuick
import Corvinta.Design
import Corvinta.State

// The first-run flow over the whole window: OnboardingView of Corvinta.Onboarding.
// Until that module lands, a welcome with "Get Started". finished() ends the flow.
Item {
    id: screen
    required property AppState appState
    required property PermissionManager perms
    signal finished()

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
            onClicked: screen.finished()
        }
    }
}
