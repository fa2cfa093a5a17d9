import QtQuick

// What a main-content mode shows while it has nothing to show.
Item {
    property string title
    property string detail
    property string icon: "doc.text"
    Column {
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: parent.parent.icon
            pointSize: 30
            color: Theme.labelTertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.parent.title
            font.pointSize: 15
            font.weight: Font.DemiBold
            color: Theme.labelPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.parent.detail
            font.pointSize: 11
            color: Theme.labelSecondary
        }
    }
}
