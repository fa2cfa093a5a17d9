import QtQuick
import Corvinta.Design

// The per-meeting answer being written, or three still dots before its first text.
StreamingBubble {
    trailingSpace: 36
    padding: 13
    radius: 12
    hairlineOpacity: 0.2
    shadowRadius: 3
    shadowOpacity: 0.04
    avatar: Component { OrblyScopeAvatar { } }
    dots: Component {
        Row {
            objectName: "scopedDots"
            spacing: 5
            Repeater {
                model: 3
                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.5)
                }
            }
        }
    }
}
