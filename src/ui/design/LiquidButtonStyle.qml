import QtQuick
import QtQuick.Controls
import QtQuick.Shapes

// The application's button: primary (orange gradient from the top-leading to the
// bottom-trailing corner, white text) or secondary (material with a hairline), with an
// optional leading symbol. Pressed, it scales to 0.97 and a primary one dims to 0.78 opacity,
// both eased out over 0.1 s. Tab reaches it; Space, Return or Enter press it, and the focus
// frame shows it. A destructive one ("Delete" in a confirmation) is never primary:
// the secondary look with its label, symbol and hairline in red.
//   LiquidButtonStyle { isPrimary: true; symbol: "arrow.down.circle"; text: "Download" }
//   LiquidButtonStyle { isDestructive: true; text: "Delete" }
Button {
    id: control
    property bool isPrimary: false
    property bool isDestructive: false
    property string symbol
    readonly property bool drawsPrimary: isPrimary && !isDestructive
    readonly property color drawnLabelColor: drawsPrimary ? "white" : isDestructive ? Theme.red : Theme.labelPrimary

    horizontalPadding: drawsPrimary ? 14 : 12
    verticalPadding: drawsPrimary ? 6 : 5
    scale: down ? 0.97 : 1.0
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    Accessible.name: text
    Keys.onReturnPressed: event => control.pressByKey(event)
    Keys.onEnterPressed: event => control.pressByKey(event)

    // Return with Ctrl, Alt or Meta goes on to the parents (a Ctrl+Return of the editor around).
    function pressByKey(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) {
            event.accepted = false
            return
        }
        control.clicked()
    }

    contentItem: Row {
        spacing: 6
        opacity: control.enabled ? 1.0 : 0.5
        SymbolIcon {
            visible: control.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            pointSize: control.font.pointSize > 0 ? control.font.pointSize : 12
            color: control.drawnLabelColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.drawnLabelColor
            elide: Text.ElideRight
        }
    }
    background: Item {
        implicitWidth: 60
        implicitHeight: 26
        opacity: control.drawsPrimary && control.down ? 0.78 : 1.0
        Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
        RoundedRectShape {
            objectName: "primaryFill"
            anchors.fill: parent
            visible: control.drawsPrimary
            radius: 8
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: control.background ? control.background.width : 0
                y2: control.background ? control.background.height : 0
                GradientStop { position: 0.0; color: Theme.orange }
                GradientStop { position: 1.0; color: Theme.orangeGlowEnd }
            }
        }
        Rectangle {
            objectName: "secondaryFill"
            anchors.fill: parent
            visible: !control.drawsPrimary
            radius: 8
            color: Theme.material
            border.color: control.isDestructive ? Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.35)
                                                : Theme.borderLight
            border.width: 0.75
        }
        FocusFrame {
            shown: control.visualFocus
            radius: 10
        }
    }
}
