pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant
import Corvinta.Design

// "Sources:" and one chip per cited meeting, in stored order, scrolling sideways.
Flickable {
    id: row
    required property var sources
    required property OrblyChatViewModel chat

    objectName: "sourcesRow"
    height: content.height
    contentWidth: content.width
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: content
        x: 2
        spacing: 5
        Text {
            text: qsTr("Sources:")
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.labelTertiary
            anchors.verticalCenter: parent.verticalCenter
        }
        Repeater {
            model: row.sources
            delegate: CitationChip {
                required property var modelData
                meetingId: modelData.meetingId
                meetingTitle: modelData.meetingTitle
                dateText: modelData.dateText
                excerpt: modelData.excerpt
                chat: row.chat
            }
        }
    }
}
