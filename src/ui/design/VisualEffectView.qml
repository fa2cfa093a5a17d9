import QtQuick

// A translucent backdrop of a given material. Desktop compositors here offer applications no
// behind-window blur, so a material is the window colour at that material's opacity; with a
// compositor the desktop shows through it faintly (WindowTransparencyConfigurator).
//   VisualEffectView { material: VisualEffectView.Sidebar }
Rectangle {
    enum Material { UnderWindowBackground, Sidebar }
    enum BlendingMode { BehindWindow, WithinWindow }
    property int material: VisualEffectView.UnderWindowBackground
    property int blendingMode: VisualEffectView.BehindWindow
    color: material === VisualEffectView.Sidebar ? Theme.thinMaterial : Theme.material
}
