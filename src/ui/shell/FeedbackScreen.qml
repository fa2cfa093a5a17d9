import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Settings

// The content of the feedback sheet: FeedbackSheet, which closes its sheet itself
// (ViewEnvironment.dismiss()). The sidebar resets the feedback service before it opens.
Item {
    id: screen
    required property AppState appState

    FeedbackSheet {
        anchors.fill: parent
        appState: screen.appState
    }
}
