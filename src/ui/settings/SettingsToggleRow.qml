import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// A card row with a title, an explanation under it and a switch at the trailing edge.
//   SettingsToggleRow { title: "Notes ready"; detail: "…"; checked: model.on; onToggled: model.on = checked }
Item {
    id: row
    property string title
    property string detail
    property alias checked: toggle.checked
    signal toggled()

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 24

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 8
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: row.title
                textFormat: Text.PlainText
                font.pointSize: 11
                font.weight: Font.Medium
                color: Theme.labelPrimary
            }
            Text {
                text: row.detail
                textFormat: Text.PlainText
                font.pointSize: 10
                color: Theme.labelSecondary
            }
        }
        Switch {
            id: toggle
            objectName: row.objectName + "Switch"
            Accessible.name: row.title
            onToggled: row.toggled()
        }
    }
}
