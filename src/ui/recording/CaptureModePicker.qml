import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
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
            Repeater {
                model: [
                    { mode: 0, name: "System Audio", symbol: "speaker.wave.3" },
                    { mode: 1, name: "Microphone", symbol: "mic" }
                ]
                delegate: AbstractButton {
                    id: segment
                    required property var modelData
                    readonly property bool current: (picker.viewModel.isMicrophoneMode ? 1 : 0) === modelData.mode
                    objectName: "mode-" + modelData.name
                    text: modelData.name
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 7
                    bottomPadding: 7
                    Accessible.name: modelData.name
                    onClicked: picker.viewModel.selectCaptureMode(modelData.mode)
                    background: Rectangle {
                        radius: height / 2
                        color: segment.current ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
                                               : "transparent"
                        Behavior on color { ColorAnimation { duration: Motion.springDuration(0.25, 0.8); easing: Motion.spring(0.25, 0.8) } }
                    }
                    contentItem: Row {
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.modelData.symbol
                            pointSize: 10
                            font.weight: Font.DemiBold
                            color: segment.current ? Theme.accent : Theme.labelSecondary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.name
                            textFormat: Text.PlainText
                            font.pointSize: 10
                            font.weight: Font.DemiBold
                            color: segment.current ? Theme.accent : Theme.labelSecondary
                        }
                    }
                }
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
