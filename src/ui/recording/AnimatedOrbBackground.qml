import QtQuick
import Qt5Compat.GraphicalEffects
import Corvinta.Design

// The recording screen's background: the window colour and, while a recording runs, two soft
// orbs that circle the centre (once every 20 s, the second backwards and slower) while the
// second breathes between 1.0 and 1.1 every 3 s.
//   AnimatedOrbBackground { isActive: appState.isRecording }
Item {
    id: background
    required property bool isActive
    // Driven by the two endless animations below (rotation in degrees, scale of the second orb).
    property real orbRotation
    property real pulse

    Rectangle { anchors.fill: parent; color: Theme.windowBackground }

    Item {
        id: orbs
        anchors.fill: parent
        opacity: background.isActive ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 1500; easing.type: Easing.InOutQuad } }

        Item {
            width: 400; height: 400
            anchors.centerIn: parent
            rotation: background.orbRotation
            RadialGradient {
                x: -150 - 100; y: -100 - 100
                width: 600; height: 600
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) }
                    GradientStop { position: 0.33; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) }
                    GradientStop { position: 0.5; color: "transparent" }
                }
            }
        }
        Item {
            width: 500; height: 500
            anchors.centerIn: parent
            rotation: -0.8 * background.orbRotation
            scale: Math.max(1.0, background.pulse)
            RadialGradient {
                x: 100 - 120; y: 150 - 120
                width: 740; height: 740
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.12) }
                    GradientStop { position: 0.34; color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08) }
                    GradientStop { position: 0.5; color: "transparent" }
                }
            }
        }
    }

    NumberAnimation on orbRotation {
        running: orbs.visible
        from: 0; to: 360; duration: 20000; loops: Animation.Infinite
    }
    SequentialAnimation on pulse {
        running: orbs.visible
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 1.1; duration: 3000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.1; to: 1.0; duration: 3000; easing.type: Easing.InOutQuad }
    }
}
