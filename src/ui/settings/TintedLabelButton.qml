import QtQuick
import Corvinta.Design

// The shared button with a label colour of its own (a red "Delete"): the colour set on the
// label wins over the style's.
LiquidButtonStyle {
    id: control
    property color labelColor: Theme.labelPrimary

    contentItem: Row {
        spacing: 6
        opacity: control.enabled ? 1.0 : 0.5
        SymbolIcon {
            visible: control.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            pointSize: 12
            color: control.labelColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.labelColor
        }
    }
}
