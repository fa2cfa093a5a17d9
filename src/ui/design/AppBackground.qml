import QtQuick

// The full-window background, beneath everything else of a screen.
VisualEffectView {
    anchors.fill: parent
    material: VisualEffectView.UnderWindowBackground
    blendingMode: VisualEffectView.BehindWindow
}
