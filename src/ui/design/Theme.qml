pragma Singleton
import QtQuick
import Corvinta.Design

// The palette, sizes and animations every screen draws with. Fixed colours are sRGB; the
// others follow the desktop's palette, so light and dark themes both work.
QtObject {
    id: theme

    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }

    readonly property color accent: Qt.rgba(0.08, 0.08, 0.10, 1)
    readonly property color orange: Qt.rgba(0.97, 0.44, 0.25, 1)
    readonly property color orangeSoft: Qt.rgba(0.97, 0.44, 0.25, 0.12)
    readonly property color orangeGlowEnd: Qt.rgba(0.98, 0.63, 0.28, 1)
    // The two stops of the orange gradient, top-leading to bottom-trailing.
    readonly property var orangeGlow: [orange, orangeGlowEnd]

    readonly property color labelPrimary: palette.windowText
    readonly property color labelSecondary: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                    palette.windowText.b, 0.62)
    readonly property color labelTertiary: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                   palette.windowText.b, 0.38)
    readonly property color labelQuaternary: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                     palette.windowText.b, 0.22)
    readonly property color separator: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                               palette.windowText.b, 0.16)
    readonly property color borderSubtle: Qt.rgba(separator.r, separator.g, separator.b, separator.a * 0.5)
    readonly property color borderLight: Qt.rgba(separator.r, separator.g, separator.b, separator.a * 0.7)
    readonly property color borderFocus: Qt.rgba(labelPrimary.r, labelPrimary.g, labelPrimary.b, 0.25)
    readonly property color gridLine: Qt.rgba(separator.r, separator.g, separator.b, separator.a * 0.45)
    readonly property color recordingRed: Qt.rgba(0.93, 0.18, 0.18, 1)
    // The desktop's green, red and teal of status and information symbols.
    readonly property color green: Qt.rgba(0.20, 0.78, 0.35, 1)
    readonly property color red: Qt.rgba(1.0, 0.23, 0.19, 1)
    readonly property color teal: Qt.rgba(0.19, 0.69, 0.78, 1)
    readonly property color cardBackground: palette.base
    readonly property color deepGlass: Qt.rgba(palette.base.r, palette.base.g, palette.base.b, 0.6)
    readonly property color windowBackground: palette.window
    // The regular translucent material: the window colour, mostly opaque.
    readonly property color material: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.86)
    readonly property color thinMaterial: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.7)

    // The interaction spring: response 0.22 s, damping fraction 0.78.
    //   Behavior on scale { NumberAnimation { duration: Theme.interactionSpringDuration
    //                                         easing: Theme.interactionSpring } }
    readonly property int interactionSpringDuration: Motion.springDuration(0.22, 0.78)
    readonly property var interactionSpring: Motion.spring(0.22, 0.78)
}
