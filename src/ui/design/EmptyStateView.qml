import QtQuick

// What a screen shows while it has nothing to show: a symbol, a title and one line.
//   EmptyStateView { icon: "calendar"; title: "No meetings"; detail: "Record one to begin." }
Item {
    id: root
    property string title
    property string detail
    property string icon: "doc.text"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            pointSize: 30
            color: Theme.labelTertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            textFormat: Text.PlainText
            font.pointSize: 15
            font.weight: Font.DemiBold
            color: Theme.labelPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.detail
            textFormat: Text.PlainText
            font.pointSize: 11
            color: Theme.labelSecondary
        }
    }
}
