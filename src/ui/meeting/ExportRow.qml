import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One section of the export sheet: icon tile, title and subtitle, and a switch, or "Not
// available" when the meeting has nothing for it. A click anywhere on an available row flips it.
//   ExportRow { modelData: { title: "Transcript", icon: "waveform", subtitle: "…" }; available: true }
Item {
    id: toggleRow
    // title, icon and subtitle of the row.
    required property var modelData
    required property int index
    property bool available: false
    property bool isOn: false
    property bool divided: true
    readonly property bool active: available && isOn
    signal flipped()
    objectName: "exportRow" + index
    height: 48 + (divided ? 1 : 0)

    MouseArea {
        anchors.fill: parent
        enabled: toggleRow.available
        onClicked: toggleRow.flipped()
    }
    Rectangle {
        id: tile
        objectName: "iconTile"
        x: 16
        y: 9
        width: 30
        height: 30
        radius: 8
        color: toggleRow.active ? Theme.orangeSoft
                                : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
        SymbolIcon {
            anchors.centerIn: parent
            name: toggleRow.modelData.icon
            pointSize: 13.5
            color: toggleRow.active ? Theme.orange : Theme.labelSecondary
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.verticalCenter: tile.verticalCenter
        spacing: 1
        Text {
            objectName: "exportRowTitle"
            text: toggleRow.modelData.title
            textFormat: Text.PlainText
            font.pointSize: 13
            font.weight: Font.Medium
            color: toggleRow.available ? Theme.labelPrimary : Theme.labelSecondary
        }
        Text {
            objectName: "exportRowSubtitle"
            text: toggleRow.modelData.subtitle
            textFormat: Text.PlainText
            font.pointSize: 11
            color: Theme.labelSecondary
        }
    }
    Switch {
        objectName: "exportSwitch"
        visible: toggleRow.available
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: tile.verticalCenter
        checked: toggleRow.isOn
        palette.highlight: Theme.orange
        onToggled: toggleRow.flipped()
    }
    Text {
        objectName: "notAvailableLabel"
        visible: !toggleRow.available
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: tile.verticalCenter
        text: "Not available"
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelTertiary
    }
    Rectangle {
        visible: toggleRow.divided
        x: 54
        y: parent.height - 1
        width: parent.width - 54
        height: 1
        color: Theme.separator
    }
}
