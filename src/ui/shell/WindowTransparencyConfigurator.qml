import QtQuick

// Placed behind the root view: once created, it makes its window's background clear
// (when it sits in a window by then; nothing is retried).
Item {
    id: root
    Component.onCompleted: Qt.callLater(function () {
        if (root.Window.window)
            root.Window.window.color = "transparent"
    })
}
