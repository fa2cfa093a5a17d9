import QtQuick
import QtQuick.Window
import Corvinta.State
import Corvinta.Recording

// The floating recording panel's window, above every window while a recording runs: the card
// of FloatingRecordingView, collapsed 236 × 68 or expanded 236 × 212. A new size keeps the
// top-left corner (animated over 0.3 s), except that the panel moves up as far as it must to
// stay inside the available area of the screen it is on (PanelGeometry). It takes the keyboard
// only once the note field is clicked.
//   FloatingRecordingPanel { appState: state }   // made and shown by FloatingPanelController
Window {
    id: panel
    required property AppState appState
    width: 236
    height: 68
    color: "transparent"

    readonly property alias view: card
    // The size asked for last is reached (no resize animation is running).
    readonly property bool settled: !growth.running

    function resizeTo(w: real, h: real, animated: bool) {
        growth.stop()
        const top = PanelGeometry.resizedFrame(panel, Qt.size(w, h)).y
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
        id: card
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
