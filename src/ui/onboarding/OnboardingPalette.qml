pragma Singleton
import QtQuick

// The fixed warm colours of the first-run flow and the tour: they draw on their own dark
// ground and follow no system appearance, except the standard red, green and orange.
QtObject {
    readonly property color ground: Qt.rgba(0.05, 0.042, 0.036, 1)
    readonly property color accent: Qt.rgba(0.97, 0.44, 0.25, 1)
    readonly property color avatarOrange: Qt.rgba(0.98, 0.42, 0.24, 1)
    readonly property color avatarLight: Qt.rgba(0.98, 0.66, 0.28, 1)
    readonly property color buttonLight: Qt.rgba(0.97, 0.63, 0.26, 1)
    readonly property color percentOrange: Qt.rgba(0.97, 0.55, 0.30, 1)
    readonly property color cardGround: Qt.rgba(0.10, 0.086, 0.074, 0.97)
    readonly property color tourCardGround: Qt.rgba(0.085, 0.072, 0.06, 0.97)
    readonly property color checkGreen: Qt.rgba(0.35, 0.88, 0.58, 1)
    readonly property color voiceOrange: Qt.rgba(0.97, 0.55, 0.30, 1)
    readonly property color recordingRed: Qt.rgba(0.93, 0.18, 0.18, 1)
    readonly property color cardBrown: Qt.rgba(0.13, 0.11, 0.09, 1)
    readonly property color enginePurple: Qt.rgba(0.75, 0.45, 0.97, 1)
    readonly property color engineBlue: Qt.rgba(0.35, 0.78, 0.95, 1)
    readonly property color systemGreen: Qt.rgba(0.20, 0.78, 0.35, 1)
    readonly property color systemRed: Qt.rgba(1.0, 0.23, 0.19, 1)
    readonly property color systemOrange: Qt.rgba(1.0, 0.58, 0.0, 1)

    function white(opacity: real): color {
        return Qt.rgba(1, 1, 1, opacity)
    }
    function faded(base: color, opacity: real): color {
        return Qt.rgba(base.r, base.g, base.b, opacity)
    }
}
