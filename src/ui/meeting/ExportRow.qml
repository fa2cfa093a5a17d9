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
    height: Math.max(48, texts.implicitHeight + 18) + (divided ? 1 : 0)

    MouseArea {
        anchors.fill: parent
        enabled: toggleRow.available
        onClicked: toggleRow.flipped()
    }
    Rectangle {
        id: tile
        objectName: "iconTile"
        x: 16
        y: (toggleRow.height - (toggleRow.divided ? 1 : 0) - height) / 2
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
    // The texts end before the switch or "Not available"; a subtitle that would run under it
    // takes a second line.
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: toggleRow.available ? exportSwitch.left : notAvailable.left
        anchors.rightMargin: 8
        anchors.verticalCenter: tile.verticalCenter
        spacing: 1
        Text {
            objectName: "exportRowTitle"
            width: parent.width
            elide: Text.ElideRight
            text: toggleRow.modelData.title
            textFormat: Text.PlainText
            font.pointSize: 13
            font.weight: Font.Medium
            color: toggleRow.available ? Theme.labelPrimary : Theme.labelSecondary
        }
        Text {
            objectName: "exportRowSubtitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: toggleRow.modelData.subtitle
            textFormat: Text.PlainText
            font.pointSize: 11
            color: Theme.labelSecondary
        }
    }
    Switch {
        id: exportSwitch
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
        id: notAvailable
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
