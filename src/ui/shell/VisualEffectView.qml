import QtQuick

// A translucent backdrop. Desktop compositors here offer no behind-window blur to
// applications, so the material is the window colour at the material's opacity.
Rectangle {
    property string material: "underWindowBackground"
    property string blendingMode: "behindWindow"
    color: material === "sidebar" ? Theme.thinMaterial : Theme.material
}
