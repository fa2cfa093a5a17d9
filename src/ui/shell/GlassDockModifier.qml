import QtQuick

// The glass card look at corner radius 18, elevated; content placed on it keeps the
// standard padding (`padding`).
GlassCardModifier {
    readonly property real padding: 16
    cornerRadius: 18
    elevated: true
}
