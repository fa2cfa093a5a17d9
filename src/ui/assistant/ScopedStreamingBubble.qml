pragma ComponentBehavior: Bound
import QtQuick

// The per-meeting answer being written, or three still dots before its first text.
StreamingBubble {
    trailingSpace: 36
    padding: 13
    radius: 12
    hairlineOpacity: 0.2
    shadowRadius: 3
    shadowOpacity: 0.04
    smallAvatar: true
    stillDots: true
}
