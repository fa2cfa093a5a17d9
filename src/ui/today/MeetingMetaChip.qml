import QtQuick
import Corvinta.Design

// One small fact of a recorded meeting: an optional symbol and a label on a faint capsule.
//   MeetingMetaChip { icon: "clock"; label: "42:10" }
Rectangle {
    id: chip
    property string icon
    property string label
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 7
    radius: height / 2
    color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.065)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            visible: chip.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            pointSize: 9
            font.weight: Font.DemiBold
            color: Theme.labelTertiary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.labelTertiary
        }
    }
}
