pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// The tour's round back and forward controls, dimmed while disabled.
//   NavCircle { symbol: "chevron.right"; enabled: tour.nextEnabled; onClicked: tour.advance() }
AbstractButton {
    id: control
    property string symbol
    implicitWidth: 38
    implicitHeight: 38
    Accessible.name: symbol === "chevron.left" ? "Back" : "Next"
    contentItem: SymbolIcon {
        name: control.symbol
        pointSize: 11
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: OnboardingPalette.white(control.enabled ? 0.62 : 0.16)
    }
    background: Rectangle {
        radius: 19
        color: OnboardingPalette.white(control.enabled ? 0.09 : 0.03)
    }
}
