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
    property Component avatar: Component { OrblyAvatar { } }
    property Component dots: Component { TypingIndicator { } }

    objectName: "streamingBubble"
    implicitHeight: Math.max(avatarLoader.height, card.height)

    Loader { id: avatarLoader; sourceComponent: bubble.avatar }
    AnswerCard {
        id: card
        objectName: "streamingCard"
        x: avatarLoader.width + bubble.spacing
        width: bubble.width - x - bubble.trailingSpace
        text: bubble.text
        showsDots: bubble.text.length === 0
        dots: bubble.dots
        padding: bubble.padding
        radius: bubble.radius
        shadowRadius: bubble.shadowRadius
        shadowOpacity: bubble.shadowOpacity
        hairline: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, bubble.hairlineOpacity)
    }
}
