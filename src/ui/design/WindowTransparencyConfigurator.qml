import QtQuick
import Corvinta.Design

// Placed behind the root view: once created, and after the current update, it makes its
// window's background clear, provided the window is in place by then and the desktop
// composites it with its alpha channel; otherwise the opaque background stays. Nothing is
// retried. `decided` turns true once it has looked; `applied` tells which happened.
Item {
    id: root
    property bool applied: false
    property bool decided: false
    // Runs once, after the update in which the configurator was made.
    Timer {
        interval: 0
        running: true
        onTriggered: {
            const window = root.Window.window
            if (window && WindowSupport.offersAlpha(window)) {
                window.color = "transparent"
                root.applied = true
            }
            root.decided = true
        }
    }
}
