pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// A circle filled with a linear gradient from the top-leading to the bottom-trailing corner.
//   GradientDisc { width: 78; height: 78; from: OnboardingPalette.avatarOrange; to: OnboardingPalette.avatarLight }
Shape {
    id: disc
    property color from
    property color to
    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: disc.width; y2: disc.height
            GradientStop { position: 0; color: disc.from }
            GradientStop { position: 1; color: disc.to }
        }
        PathAngleArc {
            centerX: disc.width / 2; centerY: disc.height / 2
            radiusX: disc.width / 2; radiusY: disc.height / 2
            startAngle: 0; sweepAngle: 360
        }
    }
}
