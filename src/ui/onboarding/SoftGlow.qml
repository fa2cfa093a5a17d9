pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// A soft round glow: the colour at the centre fading to clear at the rim, standing in for a
// blurred disc.
//   SoftGlow { width: 116; height: 116; color: OnboardingPalette.avatarOrange }
Shape {
    id: glow
    property color color
    property color middleColor: Qt.rgba(color.r, color.g, color.b, color.a * 0.4)
    ShapePath {
        strokeWidth: -1
        fillGradient: RadialGradient {
            centerX: glow.width / 2; centerY: glow.height / 2
            focalX: centerX; focalY: centerY
            centerRadius: Math.min(glow.width, glow.height) / 2
            GradientStop { position: 0; color: glow.color }
            GradientStop { position: 0.5; color: glow.middleColor }
            GradientStop { position: 1; color: "transparent" }
        }
        PathAngleArc {
            centerX: glow.width / 2; centerY: glow.height / 2
            radiusX: glow.width / 2; radiusY: glow.height / 2
            startAngle: 0; sweepAngle: 360
        }
    }
}
