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
            delegate: MicMenuEntry {}
            onObjectAdded: (index, object) => {
                (object as MicMenuEntry).viewModel = picker.viewModel
                menu.insertItem(index, object as MenuItem)
            }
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
