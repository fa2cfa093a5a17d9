pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// One node of the privacy diagram: a tinted round badge with its symbol over its label.
Column {
    id: node
    property string icon
    property string label
    property color tint
    spacing: 10
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 60; height: 60; radius: 30
        color: OnboardingPalette.faded(node.tint, 0.12)
        border.width: 1
        border.color: OnboardingPalette.faded(node.tint, 0.25)
        SymbolIcon {
            anchors.centerIn: parent
            name: node.icon
            pointSize: 16
            font.weight: Font.DemiBold
            color: node.tint
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: node.label
        textFormat: Text.PlainText
        font.pointSize: 8.5
        font.weight: Font.Medium
        color: OnboardingPalette.white(0.52)
    }
}
