import QtQuick
import Corvinta.Design

// The endless sweep of the processing bar while no fraction is known: a highlight 35 % of the
// bar wide runs from -0.5 to 1.5 bar widths every 1.4 s, seen only over the bar's leading part.
//   IndeterminateProgressBar { width: parent.width; height: 5 }
Item {
    id: bar
    property real offset
    Item {
        width: bar.width * 0.35
        height: bar.height
        clip: true
        Rectangle {
            width: parent.width
            height: bar.height
            radius: 3
            x: bar.width * (bar.offset + 0.5)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.5; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.7) }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }
    }
    NumberAnimation on offset { from: -1.0; to: 1.0; duration: 1400; loops: Animation.Infinite }
}
