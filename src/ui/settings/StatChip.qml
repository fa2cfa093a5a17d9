import QtQuick
import Corvinta.Design

// One statistic of the storage section: a figure over its label.
Rectangle {
    id: chip
    property string value
    property string label

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Theme.material
    border.color: Theme.borderSubtle
    border.width: 0.75

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2
        Text {
            objectName: chip.objectName + "Value"
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.value
            textFormat: Text.PlainText
            font.pointSize: 17
            font.bold: true
            font.family: "monospace"
            color: Theme.labelPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.label
            textFormat: Text.PlainText
            font.pointSize: 9
            color: Theme.labelSecondary
        }
    }
}
