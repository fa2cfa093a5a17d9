import QtQuick

// One navigation row of the sidebar.
Item {
    id: row
    property string label
    property string icon
    property string activeIcon
    property string badge: ""
    property bool isSelected: false
    property bool isHovered: hover.hovered
    signal clicked()

    implicitHeight: 36
    implicitWidth: 200

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.isSelected ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)
             : row.isHovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
             : "transparent"
        Behavior on color { ColorAnimation { duration: 100; easing.type: Easing.OutQuad } }
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 9
        SymbolIcon {
            width: 20
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            name: row.isSelected ? row.activeIcon : row.icon
            pointSize: 14
            font.weight: row.isSelected ? Font.DemiBold : Font.Normal
            color: row.isSelected ? Theme.orange : Theme.labelSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            font.pointSize: 14
            font.weight: row.isSelected ? Font.DemiBold : Font.Normal
            color: row.isSelected ? Theme.labelPrimary : Theme.labelSecondary
        }
    }
    Text {
        objectName: "badge"
        visible: row.badge.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.badge
        font.pointSize: 10
        font.weight: Font.DemiBold
        color: row.isSelected ? Theme.orange : Theme.labelSecondary
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: row.clicked() }
}
