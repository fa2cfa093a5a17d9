import QtQuick
import Corvinta.Design
import Corvinta.Recording

// The devices of the running recording: the output chip in system-audio mode, then the
// microphone chip.
//   DeviceStatusBar { viewModel: model }
Rectangle {
    id: bar
    required property RecordingViewModel viewModel
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: Theme.thinMaterial
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 14
        Repeater {
            model: bar.viewModel.deviceChips
            delegate: Row {
                id: chip
                required property string icon
                required property string title
                required property string detail
                objectName: "deviceChip"
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7; height: 7; radius: 3.5
                    color: Theme.green
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: chip.icon
                    pointSize: 10
                    color: Theme.labelPrimary
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: chip.title
                        textFormat: Text.PlainText
                        font.pointSize: 8
                        color: Theme.labelSecondary
                    }
                    Text {
                        objectName: "chipDetail"
                        width: Math.min(implicitWidth, 180)
                        text: chip.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pointSize: 8
                        font.bold: true
                        color: Theme.labelPrimary
                    }
                }
            }
        }
    }
}
