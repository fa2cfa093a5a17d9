pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design
import Corvinta.Markdown

// The card of an answer: Markdown on the card colour with a hairline and a faint shadow, the
// full width it is given; empty text and showsDots draws the typing indicator instead.
Item {
    id: card
    property string text
    property bool showsDots: false
    property real padding: 14
    property real radius: 13
    property color hairline: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.06)
    property real shadowOpacity: 0.05
    property real shadowRadius: 4
    property bool stillDots: false

    implicitHeight: surface.height
    readonly property alias markdown: markdown

    SoftShadow {
        anchors.fill: surface
        surfaceRadius: card.radius
        shadowRadius: card.shadowRadius
        offsetY: 2
        shadowColor: Qt.rgba(0, 0, 0, card.shadowOpacity)
    }
    Rectangle {
        id: surface
        width: card.showsDots ? dotsLoader.width + 2 * card.padding : card.width
        height: (card.showsDots ? dotsLoader.height : markdown.height) + 2 * card.padding
        radius: card.radius
        color: Theme.cardBackground
        border.width: 1
        border.color: card.hairline
        MarkdownView {
            id: markdown
            objectName: "answerMarkdown"
            visible: !card.showsDots
            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            text: card.text
            selectable: true
        }
        Item {
            id: dotsLoader
            x: card.padding
            y: card.padding
            visible: card.showsDots
            width: walking.width
            height: walking.height
            TypingIndicator {
                id: walking
                visible: !card.stillDots
            }
            Row {
                objectName: "stillDots"
                visible: card.stillDots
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
}
