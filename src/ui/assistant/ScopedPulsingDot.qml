pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// The dot beside "Thinking…": pulses between full opacity and 0.3 from its first appearance.
Rectangle {
    id: dot
    property bool pulsing: false
    objectName: "pulsingDot"
    width: 6
    height: 6
    radius: 3
    color: Theme.orange
    Component.onCompleted: pulsing = true
    SequentialAnimation on opacity {
        running: dot.pulsing && dot.visible
        loops: Animation.Infinite
        NumberAnimation { to: 0.3; duration: 600; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 1.0; duration: 600; easing.type: Easing.InOutQuad }
    }
}
