pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// The round send button of the chat input bars: orange while a question can be sent, grey
// and disabled otherwise.
AbstractButton {
    id: button
    required property bool canSend
    property string symbol: "arrow.up"
    property real diameter: 33
    property real symbolSize: 9
    property real idleOpacity: 0.22

    objectName: "sendButton"
    enabled: canSend
    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    background: Item {
        SoftShadow {
            anchors.fill: parent
            visible: button.canSend
            surfaceRadius: width / 2
            shadowRadius: 5
            offsetY: 2
            shadowColor: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: button.canSend ? Theme.orange
                        : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, button.idleOpacity)
                }
                GradientStop {
                    position: 1
                    color: button.canSend ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.78)
                        : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, button.idleOpacity)
                }
            }
        }
    }
    contentItem: Item {
        SymbolIcon {
            objectName: "sendSymbol"
            anchors.centerIn: parent
            name: button.symbol
            pointSize: button.symbolSize
            font.weight: Font.Bold
            color: "white"
        }
    }
}
