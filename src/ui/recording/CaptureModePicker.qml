import QtQuick
import Corvinta.Design
import Corvinta.Recording

// The capture-mode capsule ("System Audio", "Microphone"), the line that explains the chosen
// mode, and the microphone menu below them.
//   CaptureModePicker { viewModel: model }
Column {
    id: picker
    required property RecordingViewModel viewModel
    spacing: 10

    Rectangle {
        objectName: "modeCapsule"
        anchors.horizontalCenter: parent.horizontalCenter
        width: segments.implicitWidth + 8
        height: segments.implicitHeight + 8
        radius: height / 2
        color: Theme.thinMaterial
        Row {
            id: segments
            x: 4
            y: 4
            ModeSegment {
                name: "System Audio"
                symbol: "speaker.wave.3"
                current: !picker.viewModel.isMicrophoneMode
                onClicked: picker.viewModel.selectCaptureMode(0)
            }
            ModeSegment {
                name: "Microphone"
                symbol: "mic"
                current: picker.viewModel.isMicrophoneMode
                onClicked: picker.viewModel.selectCaptureMode(1)
            }
        }
    }
    Text {
        objectName: "modeExplanation"
        anchors.horizontalCenter: parent.horizontalCenter
        text: picker.viewModel.isMicrophoneMode ? "Captures your mic only — for in-person meetings"
                                                : "Captures system audio + your mic — for online meetings"
        textFormat: Text.PlainText
        font.pointSize: 9
        color: Theme.labelTertiary
    }
    MicDevicePicker {
        anchors.horizontalCenter: parent.horizontalCenter
        viewModel: picker.viewModel
    }
}
