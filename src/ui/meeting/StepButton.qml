import QtQuick
import QtQuick.Controls
import Corvinta.Design

// A "minus" or "plus" of the text-size stepper: a plain 22 × 22 symbol button, faint while
// disabled.
AbstractButton {
    id: button
    property string symbol
    width: 22
    height: 22
    Accessible.name: symbol === "minus" ? "Smaller text" : "Larger text"
    contentItem: SymbolIcon {
        name: button.symbol
        pointSize: 9
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.enabled ? Theme.labelSecondary
                              : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.3)
    }
}
