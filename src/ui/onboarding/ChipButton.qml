pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A button without system chrome: its word in 12 points, semibold, white, on a rounded fill.
//   ChipButton { text: "Check"; fill: OnboardingPalette.white(0.15) }
AbstractButton {
    id: control
    property color fill: Qt.rgba(1, 1, 1, 0.15)
    property real fontSize: 9.5
    property color textColor: "white"
    property real radius: 8

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    Accessible.name: text
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pointSize: control.fontSize
        font.weight: Font.DemiBold
        color: control.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: control.enabled ? 1 : 0.45
    }
    background: Rectangle {
        radius: control.radius
        color: control.fill
        opacity: control.down ? 0.7 : 1
    }
}
