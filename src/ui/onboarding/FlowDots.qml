pragma ComponentBehavior: Bound
import QtQuick

// Four dots between two privacy nodes; once shown, a brightness wave runs through them from
// right to left every 1.4 s (0.08 opaque before).
Row {
    id: dots
    property bool appeared: false
    property real phase
    spacing: 5
    NumberAnimation on phase {
        from: 0; to: 1
        duration: 1400
        loops: Animation.Infinite
        running: dots.appeared && dots.visible
    }
    Repeater {
        model: 4
        delegate: Rectangle {
            required property int index
            width: 5; height: 5; radius: 2.5
            readonly property real f: (dots.phase + 0.22 * index) % 1
            color: OnboardingPalette.faded(OnboardingPalette.accent,
                                           dots.appeared ? 0.15 + 0.65 * Math.sin(Math.PI * f) : 0.08)
        }
    }
}
