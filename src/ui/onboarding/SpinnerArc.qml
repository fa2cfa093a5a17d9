pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// A ring trimmed to part of its outline that turns clockwise once per `periodMs`.
//   SpinnerArc { width: 96; height: 96; trimFrom: 0.08; trimTo: 0.82; periodMs: 1200 }
Shape {
    id: arc
    property real trimFrom: 0.08
    property real trimTo: 0.82
    property real lineWidth: 3.5
    property color color: OnboardingPalette.avatarOrange
    property int periodMs: 1200
    ShapePath {
        strokeColor: arc.color
        strokeWidth: arc.lineWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: arc.width / 2; centerY: arc.height / 2
            radiusX: arc.width / 2 - arc.lineWidth; radiusY: arc.height / 2 - arc.lineWidth
            startAngle: arc.trimFrom * 360; sweepAngle: (arc.trimTo - arc.trimFrom) * 360
        }
    }
    RotationAnimator on rotation {
        from: 0; to: 360
        duration: arc.periodMs
        loops: Animation.Infinite
        running: arc.visible
    }
}
