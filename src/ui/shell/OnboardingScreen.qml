import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Onboarding

// The first-run flow over the whole window (OnboardingView). The flow ends by closing its
// sheet (ViewEnvironment.dismiss()); the main view then stores that the tour was finished.
Item {
    id: screen
    required property AppState appState
    required property PermissionManager perms

    OnboardingView {
        objectName: "onboardingView"
        anchors.fill: parent
        appState: screen.appState
        perms: screen.perms
        onDismissRequested: screen.ViewEnvironment.dismiss()
    }
}
