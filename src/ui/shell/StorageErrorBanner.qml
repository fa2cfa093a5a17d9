import QtQuick
import QtQuick.Controls
import Corvinta.Design
import QtQuick.Layouts

// Says that a meeting could not be written to disk; the application tries again by itself.
Rectangle {
    id: banner
    property string message: ""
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
        SymbolIcon { name: "exclamationmark.triangle.fill"; pointSize: 18; color: Theme.recordingRed }
        Text {
            objectName: "storageErrorText"
            text: banner.message
            textFormat: Text.PlainText
            font.pointSize: 11
            color: Theme.labelPrimary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Button {
            objectName: "dismissButton"
            flat: true
            text: "Dismiss"
            font.pointSize: 10
            onClicked: banner.dismiss()
        }
    }
}
