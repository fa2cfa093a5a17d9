import QtQuick
import Corvinta.Design
import Corvinta.State

// The content of the feedback sheet: FeedbackSheet of Corvinta.Settings.
// Until that form lands, an empty state with a close button. It closes its sheet itself
// (ViewEnvironment.dismiss()).
Item {
    id: screen
    required property AppState appState

    EmptyStateView {
        anchors.centerIn: parent
        title: "Send Feedback"
        detail: "Tell us what works and what does not."
        icon: "bubble.left.and.bubble.right"
    }
    LiquidButtonStyle {
        objectName: "feedbackClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        text: "Close"
        onClicked: screen.ViewEnvironment.dismiss()
    }
}
