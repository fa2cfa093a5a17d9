import QtQuick
import QtQuick.Window
import Corvinta.State
import Corvinta.Recording

// The floating recording panel's window, above every window while a recording runs: the card
// of FloatingRecordingView, collapsed 236 × 68 or expanded 236 × 212. A new size keeps the
// top-left corner (animated over 0.3 s), except that the panel moves up as far as it must to
// stay inside the screen's available area. It takes the keyboard only once the note field is
// clicked.
Window {
    id: panel
    required property AppState appState
    width: 236
    height: 68
    color: "transparent"

    function resizeTo(w: real, h: real, animated: bool) {
        const bottom = Screen.virtualY + Screen.desktopAvailableHeight
        const top = Math.max(Screen.virtualY, Math.min(panel.y, bottom - h))
        growth.stop()
        if (!animated) {
            panel.width = w
            panel.height = h
            panel.y = top
            return
        }
        widthStep.to = w
        heightStep.to = h
        topStep.to = top
        growth.start()
    }
    ParallelAnimation {
        id: growth
        NumberAnimation { id: widthStep; target: panel; property: "width"; duration: 300; easing.type: Easing.InOutQuad }
        NumberAnimation { id: heightStep; target: panel; property: "height"; duration: 300; easing.type: Easing.InOutQuad }
        NumberAnimation { id: topStep; target: panel; property: "y"; duration: 300; easing.type: Easing.InOutQuad }
    }

    DragHandler { target: null; onActiveChanged: if (active) panel.startSystemMove() }
    FloatingRecordingView {
        objectName: "floatingRecordingView"
        anchors.fill: parent
        appState: panel.appState
        onRequestSize: (w, h, animated) => panel.resizeTo(w, h, animated)
        // The panel shows without taking the keyboard; a click into the note field gives it.
        onKeyboardWanted: {
            panel.flags = panel.flags & ~Qt.WindowDoesNotAcceptFocus
            panel.requestActivate()
        }
    }
}
