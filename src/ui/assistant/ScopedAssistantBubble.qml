pragma ComponentBehavior: Bound
import QtQuick

// An answer of the per-meeting chat: Markdown on a card, with the copy button.
OrblyBubble {
    spacing: 8
    columnSpacing: 5
    trailingSpace: 36
    padding: 13
    radius: 12
    shadowRadius: 3
    shadowOpacity: 0.04
    copyIdleOpacity: 0.55
    smallAvatar: true
}
