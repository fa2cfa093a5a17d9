import QtQuick
import QtQuick.Controls
import Corvinta.Design
import QtQuick.Layouts

// Asks the user to restart Corvinta after it was replaced by a new build.
Rectangle {
    id: banner
    property bool isBusy: false
    signal fix()
    signal dismiss()

    implicitHeight: layout.implicitHeight + 20
    color: Theme.material
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12
        SymbolIcon { name: "exclamationmark.shield.fill"; pointSize: 18; color: Theme.orange }
        ColumnLayout {
            spacing: 2
            Text {
                text: "Permissions need to be re-granted"
                font.pointSize: 12
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            Text {
                text: "corvinta was updated. Click Fix to relaunch it, so the new version reads its permissions afresh."
                font.pointSize: 10
                color: Theme.labelSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        Item { Layout.fillWidth: true }
        BusyIndicator { visible: banner.isBusy; running: visible; scale: 0.75 }
        LiquidButtonStyle {
            objectName: "fixButton"
            visible: !banner.isBusy
            isPrimary: true
            text: "Fix Permissions"
            onClicked: banner.fix()
        }
        Button {
            objectName: "dismissButton"
            visible: !banner.isBusy
            flat: true
            text: "Dismiss"
            font.pointSize: 10
            onClicked: banner.dismiss()
        }
    }
}
