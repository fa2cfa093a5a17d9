import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One of the floating panel's three controls: a symbol over its label on a rounded fill.
AbstractButton {
    id: control
    required property string symbol
    required property string label
    property color fill: Qt.rgba(1, 1, 1, 0.11)
    property string tip: ""
    height: 50
    text: label
    hoverEnabled: true
    Accessible.name: label
    PlainToolTip {
        visible: control.tip.length > 0 && control.hovered
        delay: 800
        text: control.tip
    }
    background: Rectangle {
        radius: 9
        color: control.fill
    }
    contentItem: Column {
        spacing: 5
        topPadding: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: control.symbol
            pointSize: 10
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.label
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: "white"
        }
    }
}
