import QtQuick
import QtQuick.Controls.Basic

// The application's button: primary (orange gradient, white text) or secondary (material
// with a hairline). Pressed, it scales to 0.97; a primary one dims to 0.78 opacity.
Button {
    id: control
    property bool isPrimary: false

    horizontalPadding: isPrimary ? 14 : 12
    verticalPadding: isPrimary ? 6 : 5
    scale: down ? 0.97 : 1.0
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.isPrimary ? "white" : Theme.labelPrimary
        opacity: control.enabled ? 1.0 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 8
        opacity: control.isPrimary && control.down ? 0.78 : 1.0
        Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
        color: control.isPrimary ? Theme.orange : Theme.material
        border.color: control.isPrimary ? "transparent" : Theme.borderLight
        border.width: control.isPrimary ? 0 : 0.75
        gradient: control.isPrimary ? primaryGradient : null
        Gradient {
            id: primaryGradient
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Theme.orange }
            GradientStop { position: 1.0; color: Theme.orangeGlowEnd }
        }
    }
}
