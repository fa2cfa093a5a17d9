pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// Three dots whose bright one walks from left to right every 0.42 s; starts at the first dot.
Row {
    id: indicator
    property int phase: 0
    property int tickMs: 420
    objectName: "typingIndicator"
    spacing: 5
    Timer {
        interval: indicator.tickMs
        running: indicator.visible
        repeat: true
        onTriggered: indicator.phase = (indicator.phase + 1) % 3
    }
    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 6
            height: 6
            radius: 3
            color: Theme.orange
            opacity: index === indicator.phase ? 0.9 : 0.22
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        }
    }
}
