import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Recording

// The screen of the record mode: RecordingView of Corvinta.Recording, idle (mode, microphone,
// "Start Recording") or with the running recording.
Item {
    id: screen
    required property AppState appState

    RecordingView {
        objectName: "recordingView"
        anchors.fill: parent
        appState: screen.appState
    }
}
