pragma ComponentBehavior: Bound
import QtQuick

// 28 bars moving as a travelling wave: bar i is 0.1 + 0.7 × |sin(4.5 t + 0.45 i)| of the
// height, and the taller the more opaque.
Item {
    id: wave
    property real t
    NumberAnimation on t {
        from: 0; to: 2 * Math.PI / 4.5
        duration: 1396
        loops: Animation.Infinite
        running: wave.visible
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        height: wave.height
        spacing: 3
        Repeater {
            model: 28
            delegate: Rectangle {
                required property int index
                readonly property real level: 0.1 + 0.7 * Math.abs(Math.sin(4.5 * wave.t + 0.45 * index))
                y: (wave.height - height) / 2
                width: 3
                height: level * wave.height
                radius: 2
                color: OnboardingPalette.faded(OnboardingPalette.accent, 0.55 + 0.45 * level)
            }
        }
    }
}
