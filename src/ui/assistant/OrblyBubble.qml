pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant

// An answer: the avatar, the Markdown card, the copy button under its trailing edge (shown
// while the pointer is over the bubble) and, for the all-meetings chat, the cited meetings.
//   OrblyBubble { width: parent.width; content: …; sources: …; chat: … }
Item {
    id: bubble
    required property string content
    property var sources: []
    property OrblyChatViewModel chat: null
    property bool hovered: false
    property real spacing: 8
    property real columnSpacing: 6
    property real trailingSpace: 44
    property real padding: 14
    property real radius: 13
    property real shadowRadius: 4
    property real shadowOpacity: 0.05
    property real copySymbolSize: 7
    property real copyIdleOpacity: 0.6
    // The avatar at the head: 24 pt in the all-meetings chat, 22 pt in the per-meeting one.
    property bool smallAvatar: false
    readonly property alias copyButton: copy

    objectName: "orblyBubble"
    implicitHeight: Math.max(avatarLoader.height, column.height)

    HoverHandler { onHoveredChanged: bubble.hovered = hovered }

    OrblyAvatar {
        id: avatarLoader
        diameter: bubble.smallAvatar ? 22 : 24
        symbolSize: bubble.smallAvatar ? 8 : 9
        shadowOffsetY: bubble.smallAvatar ? 1 : 2
    }
    Column {
        id: column
        x: avatarLoader.width + bubble.spacing
        width: bubble.width - x - bubble.trailingSpace
        spacing: bubble.columnSpacing
        AnswerCard {
            width: parent.width
            text: bubble.content
            padding: bubble.padding
            radius: bubble.radius
            shadowRadius: bubble.shadowRadius
            shadowOpacity: bubble.shadowOpacity
        }
        Item {
            width: parent.width
            height: copy.height
            CopyButton {
                id: copy
                anchors.right: parent.right
                source: bubble.content
                bubbleHovered: bubble.hovered
                symbolSize: bubble.copySymbolSize
                idleOpacity: bubble.copyIdleOpacity
                onEntered: bubble.hovered = true
            }
        }
        SourceCitationRow {
            width: parent.width
            visible: bubble.chat !== null && bubble.sources.length > 0
            sources: bubble.sources
            chat: bubble.chat
        }
    }
}
