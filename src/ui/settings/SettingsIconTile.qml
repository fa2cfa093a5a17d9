import QtQuick
import Corvinta.Design

// A 32 × 32 accent tile with a symbol on it, leading a card row.
Rectangle {
    property string symbol
    property real fillOpacity: 0.12
    property real symbolOpacity: 1.0
    property real symbolSize: 13

    implicitWidth: 32
    implicitHeight: 32
    radius: 8
    color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, fillOpacity)

    SymbolIcon {
        anchors.centerIn: parent
        name: parent.symbol
        pointSize: parent.symbolSize
        font.weight: Font.DemiBold
        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, parent.symbolOpacity)
    }
}
