import QtQuick
import Qt5Compat.GraphicalEffects

// A soft shadow behind a rounded rectangle the size of this item: `shadowRadius` is the blur,
// offsetY moves it down. Place it before the surface it belongs to.
RectangularGlow {
    id: shadow
    property real surfaceRadius: 12
    property real shadowRadius: 8
    property real offsetY: 0
    property color shadowColor: Qt.rgba(0, 0, 0, 0.1)

    transform: Translate { y: shadow.offsetY }
    glowRadius: shadowRadius
    spread: 0
    color: shadowColor
    // RectangularGlow measures the corner of the glow's outer edge.
    cornerRadius: surfaceRadius + shadowRadius
}
