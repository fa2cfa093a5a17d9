pragma ComponentBehavior: Bound
import QtQuick

// A question of the per-meeting chat, verbatim, on the orange gradient.
UserBubble {
    leadingSpace: 56
    fontSize: 13
    paddingX: 13
    paddingY: 9
    radius: 15
    gradientEndOpacity: 0.82
    shadowOpacity: 0.22
    shadowRadius: 4
    shadowOffsetY: 2
}
