import QtQuick

// A footer button of the sidebar, full width.
Item {
    id: button
    property string icon
    property string label
    property bool accent: false
    property bool isHovered: hover.hovered
    signal clicked()

    implicitHeight: 40
    Rectangle {
        anchors.fill: parent
        color: button.isHovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
                                : "transparent"
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolIcon {
            width: 20
            horizontalAlignment: Text.AlignHCenter
            name: button.icon
            pointSize: 13
            color: button.accent ? Theme.orange : Theme.labelSecondary
        }
        Text {
            text: button.label
            font.pointSize: 12
            color: button.accent ? Theme.labelPrimary : Theme.labelSecondary
        }
    }
    SymbolIcon {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        pointSize: 10
        color: Theme.labelQuaternary
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.clicked() }
}
