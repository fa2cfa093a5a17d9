pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// The answer being written: the avatar and a card with an orange hairline holding the text so
// far, or the typing indicator until the first text arrives.
//   StreamingBubble { width: parent.width; text: agent.streamingResponse }
Item {
    id: bubble
    required property string text
    property real spacing: 8
    property real trailingSpace: 44
    property real padding: 14
    property real radius: 13
    property real hairlineOpacity: 0.22
    property real shadowRadius: 4
    property real shadowOpacity: 0.05
    // The avatar at the head: 24 pt in the all-meetings chat, 22 pt in the per-meeting one.
    property bool smallAvatar: false
    // Still dots (the per-meeting chat) instead of the walking typing indicator.
    property bool stillDots: false

    objectName: "streamingBubble"
    implicitHeight: Math.max(avatarLoader.height, card.height)

    OrblyAvatar {
        id: avatarLoader
        diameter: bubble.smallAvatar ? 22 : 24
        symbolSize: bubble.smallAvatar ? 8 : 9
        shadowOffsetY: bubble.smallAvatar ? 1 : 2
    }
    AnswerCard {
        id: card
        objectName: "streamingCard"
        x: avatarLoader.width + bubble.spacing
        width: bubble.width - x - bubble.trailingSpace
        text: bubble.text
        showsDots: bubble.text.length === 0
        stillDots: bubble.stillDots
        padding: bubble.padding
        radius: bubble.radius
        shadowRadius: bubble.shadowRadius
        shadowOpacity: bubble.shadowOpacity
        hairline: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, bubble.hairlineOpacity)
    }
}
