import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One segment of the capture-mode capsule: the mode's symbol and name, tinted while current.
AbstractButton {
    id: segment
    required property string name
    required property string symbol
    required property bool current
    objectName: "mode-" + name
    text: name
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    Accessible.name: name
    background: Rectangle {
        radius: height / 2
        color: segment.current ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.springDuration(0.25, 0.8); easing: Motion.spring(0.25, 0.8) } }
    }
    contentItem: Row {
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: segment.symbol
            pointSize: 10
            font.weight: Font.DemiBold
            color: segment.current ? Theme.accent : Theme.labelSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: segment.name
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.DemiBold
            color: segment.current ? Theme.accent : Theme.labelSecondary
        }
    }
}
