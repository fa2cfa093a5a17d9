pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// The flow's large warm button: symbol and text in white on an orange gradient, full width.
// Pressed, it shrinks to 0.968, its gradient dims to 0.75 and its shadow tightens (0.11 s).
// While `busy` (the work it asked for runs) a small turning ring takes the symbol's place.
//   OrblyButton { symbol: "mic.fill"; text: "Allow Microphone Access"; onClicked: … }
Button {
    id: control
    property string symbol
    property string trailingSymbol
    property bool busy: false

    topPadding: 14
    bottomPadding: 14
    leftPadding: 24
    rightPadding: 24
    scale: down ? 0.968 : 1
    Behavior on scale { NumberAnimation { duration: 110; easing.type: Easing.OutQuad } }
    Accessible.name: text

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        opacity: control.enabled ? 1 : 0.45
        Row {
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol.length > 0 && !control.busy
                name: control.symbol
                pointSize: 11
                font.weight: Font.DemiBold
                color: "white"
            }
            SpinnerArc {
                objectName: "busySpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.busy
                width: 15
                height: 15
                lineWidth: 2
                color: "white"
                periodMs: 900
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                font.pointSize: 11.5
                font.weight: Font.DemiBold
                color: "white"
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.trailingSymbol.length > 0
                name: control.trailingSymbol
                pointSize: 10
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }
    background: Item {
        implicitHeight: 48
        SoftShadow {
            anchors.fill: parent
            surfaceRadius: 13
            shadowColor: OnboardingPalette.faded(OnboardingPalette.avatarOrange, control.down ? 0.18 : 0.42)
            shadowRadius: control.down ? 4 : 14
            offsetY: 5
            Behavior on shadowRadius { NumberAnimation { duration: 110; easing.type: Easing.OutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 13
            opacity: control.down ? 0.75 : 1
            Behavior on opacity { NumberAnimation { duration: 110; easing.type: Easing.OutQuad } }
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: OnboardingPalette.avatarOrange }
                GradientStop { position: 1; color: OnboardingPalette.buttonLight }
            }
        }
    }
}
