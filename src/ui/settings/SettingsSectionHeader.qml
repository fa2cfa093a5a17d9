import QtQuick
import Corvinta.Design

// The header line of a settings section: a symbol in the accent colour and the title in
// upper case, 24 in from the section's edge.
//   SettingsSectionHeader { icon: "bell.badge.fill"; title: "Notifications" }
Row {
    id: header
    property string icon
    property string title

    spacing: 7
    leftPadding: 24
    rightPadding: 24

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: header.icon
        pointSize: 10
        font.weight: Font.DemiBold
        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.8)
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: header.title.toUpperCase()
        textFormat: Text.PlainText
        font.pointSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Theme.labelTertiary
    }
}
