import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Recording

// One entry of the microphone menu: "System Default", a divider, a microphone or "Refresh
// Devices". The menu hands it the view model it acts on.
MenuItem {
    id: entry
    required property int kind
    required property string title
    required property string deviceId
    property RecordingViewModel viewModel: null
    readonly property bool isDivider: kind === RecordingRowsModel.Divider
    objectName: isDivider ? "micMenuDivider" : "micMenuItem"
    text: title
    enabled: !isDivider
    height: isDivider ? 9 : implicitHeight
    contentItem: Item {
        implicitHeight: entry.isDivider ? 1 : entry.font.pixelSize + 6
        Rectangle {
            visible: entry.isDivider
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Theme.separator
        }
        Text {
            visible: !entry.isDivider
            anchors.verticalCenter: parent.verticalCenter
            text: entry.title
            textFormat: Text.PlainText
            color: Theme.labelPrimary
        }
    }
    onTriggered: {
        if (!viewModel)
            return
        if (kind === RecordingRowsModel.SystemDefault)
            viewModel.selectMicrophone("")
        else if (kind === RecordingRowsModel.Device)
            viewModel.selectMicrophone(deviceId)
        else if (kind === RecordingRowsModel.Refresh)
            viewModel.refreshDevices()
    }
}
