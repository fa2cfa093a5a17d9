import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One format of the export sheet: its symbol and name on the orange glow when chosen.
//   FormatPill { symbol: "doc.richtext"; text: "PDF"; selected: true }
AbstractButton {
    id: pill
    property string symbol
    property bool selected: false
    height: 36
    Accessible.name: text

    background: Rectangle {
        radius: 9
        color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.06)
        border.width: 0.75
        border.color: pill.selected ? "transparent" : Theme.borderSubtle
        Rectangle {
            anchors.fill: parent
            radius: 9
            visible: pill.selected
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Theme.orange }
                GradientStop { position: 1.0; color: Theme.orangeGlowEnd }
            }
        }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 7
            SymbolIcon {
                name: pill.symbol
                pointSize: 12
                color: pill.selected ? "white" : Theme.labelPrimary
            }
            Text {
                text: pill.text
                textFormat: Text.PlainText
                font.pointSize: 12
                font.weight: Font.Medium
                color: pill.selected ? "white" : Theme.labelPrimary
            }
        }
    }
}
