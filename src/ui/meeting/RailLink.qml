import QtQuick
import Corvinta.Design

// One row of the contents rail: symbol, label and an optional "β"; the active row has a soft
// fill and a short orange bar on its leading edge.
//   RailLink { label: "Transcript"; icon: "waveform"; active: doc.activeSection === "transcript" }
Item {
    id: link
    property string label
    property string icon
    property bool active: false
    property bool beta: false
    signal clicked()
    implicitHeight: row.implicitHeight + 12
    // As wide as the label needs when active (semibold), so the rail does not change width as
    // the active link moves.
    implicitWidth: 8 + 16 + 8 + activeLabel.advanceWidth + (beta ? 8 + betaMark.implicitWidth : 0) + 8
    TextMetrics { id: activeLabel; font.pointSize: 12; font.weight: Font.DemiBold; text: link.label }
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: link.active ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.055)
                           : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.interactionSpringDuration } }
    }
    Rectangle {
        visible: link.active
        x: -1
        anchors.verticalCenter: parent.verticalCenter
        width: 2.5
        height: 14
        radius: 1.25
        color: Theme.orange
    }
    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            horizontalAlignment: Text.AlignHCenter
            name: link.icon
            pointSize: 11
            color: link.active ? Theme.orange
                               : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.7)
        }
        Text {
            objectName: "railLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: link.label
            textFormat: Text.PlainText
            font.pointSize: 12
            font.weight: link.active ? Font.DemiBold : Font.Normal
            color: link.active ? Theme.labelPrimary : Theme.labelSecondary
        }
        Text {
            id: betaMark
            visible: link.beta
            anchors.verticalCenter: parent.verticalCenter
            text: "β"
            textFormat: Text.PlainText
            font.pointSize: 8
            font.weight: Font.Bold
            color: link.active ? Theme.orange
                               : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.4)
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
