import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Recording

// The microphone menu: the chosen microphone's name in a capsule; the menu lists "System
// Default", the sound server's microphones and "Refresh Devices".
//   MicDevicePicker { viewModel: model }
Rectangle {
    id: picker
    required property RecordingViewModel viewModel
    readonly property alias menu: menu
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Theme.thinMaterial

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "mic.circle"
            pointSize: 10
            color: Theme.labelSecondary
        }
        AbstractButton {
            id: menuButton
            objectName: "micMenuButton"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: picker.viewModel.micLabel
            onClicked: menu.open()
            contentItem: Row {
                spacing: 4
                Text {
                    objectName: "micLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.viewModel.micLabel
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    color: Theme.labelSecondary
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.up.chevron.down"
                    pointSize: 8
                    font.weight: Font.DemiBold
                    color: Theme.labelTertiary
                }
            }
            background: Item {}
        }
    }

    Menu {
        id: menu
        objectName: "micMenu"
        y: picker.height
        Instantiator {
            model: picker.viewModel.micMenu
            delegate: MenuItem {
                id: entry
                required property int kind
                required property string title
                required property string deviceId
                readonly property bool isDivider: kind === RecordingRowsModel.Divider
                objectName: isDivider ? "micMenuDivider" : "micMenuItem"
                text: title
                enabled: !isDivider
                height: isDivider ? 9 : implicitHeight
                contentItem: Item {
                    implicitHeight: entry.isDivider ? 1 : label.implicitHeight
                    implicitWidth: label.implicitWidth
                    Rectangle {
                        visible: entry.isDivider
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.separator
                    }
                    Text {
                        id: label
                        visible: !entry.isDivider
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.title
                        textFormat: Text.PlainText
                        color: Theme.labelPrimary
                    }
                }
                onTriggered: {
                    if (kind === RecordingRowsModel.SystemDefault)
                        picker.viewModel.selectMicrophone("")
                    else if (kind === RecordingRowsModel.Device)
                        picker.viewModel.selectMicrophone(deviceId)
                    else if (kind === RecordingRowsModel.Refresh)
                        picker.viewModel.refreshDevices()
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            // The instantiator owns its entries: the menu only lets go of them.
            onObjectRemoved: (index, object) => {
                for (let i = 0; i < menu.count; ++i) {
                    if (menu.itemAt(i) === object) {
                        menu.takeItem(i)
                        return
                    }
                }
            }
        }
    }
}
