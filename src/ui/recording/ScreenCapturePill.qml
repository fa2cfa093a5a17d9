import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
import Corvinta.Recording

// In the recording dock: the screen sampling's state, "Screen • 3 frames" while a display or
// window is sampled, else "Add Screen", which asks for the picker.
//   ScreenCapturePill { appState: state; viewModel: model; onAddScreen: … }
Rectangle {
    id: pill
    required property AppState appState
    required property RecordingViewModel viewModel
    readonly property bool capturing: appState.screenSampler.isCapturing
    signal addScreen()
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: Theme.thinMaterial
    Behavior on implicitWidth { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            objectName: "captureDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 7; height: 7; radius: 3.5
            color: pill.capturing ? Theme.green : Theme.labelSecondary
        }
        Text {
            objectName: "pillText"
            visible: pill.capturing
            anchors.verticalCenter: parent.verticalCenter
            text: pill.viewModel.screenPillText
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.Medium
            color: Theme.labelPrimary
        }
        AbstractButton {
            objectName: "addScreenButton"
            visible: !pill.capturing
            anchors.verticalCenter: parent.verticalCenter
            text: "Add Screen"
            onClicked: pill.addScreen()
            contentItem: Row {
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "rectangle.dashed.badge.record"; pointSize: 10; color: Theme.labelSecondary }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add Screen"
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.weight: Font.Medium
                    color: Theme.labelSecondary
                }
            }
            background: Item {}
        }
    }
}
