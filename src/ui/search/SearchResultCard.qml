import QtQuick
import Corvinta.Design
import Corvinta.Search

// One hit: the meeting's title with the relevance badge, its date, and the matching passage.
// A click, or Space, Return or Enter once Tab has reached it, opens the meeting. Under the
// pointer it grows a little and casts a faint orange shadow.
GlassCard {
    id: card
    objectName: "resultCard"

    required property int index
    required property string title
    required property string dateText
    required property string excerpt
    required property int percentage
    required property int band

    signal clicked()

    padding: 0
    cornerRadius: 12
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    Keys.onSpacePressed: card.clicked()
    height: body.implicitHeight
    scale: hover.hovered ? 1.012 : 1
    Behavior on scale { NumberAnimation { duration: Theme.interactionSpringDuration; easing.type: Easing.OutBack } }
    // 0 away from the pointer, 1 under it: the hover shadow's strength.
    property real hoverLevel: hover.hovered ? 1 : 0
    Behavior on hoverLevel { NumberAnimation { duration: Theme.interactionSpringDuration; easing: Theme.interactionSpring } }

    readonly property color relevanceColor: band === SearchRelevance.Green ? "#34c759"
                                          : band === SearchRelevance.Orange ? Theme.orange
                                          : Theme.labelSecondary

    // Behind the card's own surface: a child of the card itself, not of its content.
    SoftShadow {
        objectName: "hoverShadow"
        parent: card
        z: -1
        anchors.fill: parent
        surfaceRadius: card.cornerRadius
        shadowRadius: 12
        offsetY: 4
        shadowColor: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.08 * card.hoverLevel)
    }

    Column {
        id: body
        width: card.width
        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, badge.height) + 14
            Text {
                id: titleText
                objectName: "resultTitle"
                x: 16
                y: 14
                width: parent.width - 32 - badge.width - 8
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 14
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            Rectangle {
                id: badge
                objectName: "relevanceBadge"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: titleText.verticalCenter
                width: badgeText.implicitWidth + 14
                height: badgeText.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(card.relevanceColor.r, card.relevanceColor.g, card.relevanceColor.b, 0.12)
                Text {
                    id: badgeText
                    objectName: "relevanceText"
                    anchors.centerIn: parent
                    text: card.percentage + "%"
                    font.family: "monospace"
                    font.pointSize: 10
                    font.weight: Font.DemiBold
                    color: card.relevanceColor
                }
            }
        }
        Text {
            x: 16
            topPadding: 2
            width: parent.width - 32
            text: card.dateText
            textFormat: Text.PlainText
            font.pointSize: 10
            color: Theme.labelSecondary
        }
        Text {
            objectName: "resultExcerpt"
            visible: card.excerpt.length > 0
            x: 16
            topPadding: 8
            width: parent.width - 32
            text: card.excerpt
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontMetrics.lineSpacing + 3)
            font.pointSize: 12.5
            color: Theme.labelSecondary
            FontMetrics { id: fontMetrics; font.pointSize: 12.5 }
        }
        Item { width: 1; height: 14 }
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.clicked() }
    FocusFrame {
        shown: card.activeFocus
        radius: card.cornerRadius + 2
    }
}
