import QtQuick
import Corvinta.Markdown

// Markdown text of the small subset (headings, bullets, checkboxes, quotes, dividers,
// paragraphs, inline emphasis) laid out as a column of blocks. The text is escaped before any
// style is applied; a link opens in the browser only when it is http or https and only when
// the user clicks it.
//   MarkdownView { width: parent.width; text: meeting.summary; contentFontSize: 15 }
Column {
    id: root

    property string text
    // The base size of document text in points; headings and bullets are sized from it.
    property real contentFontSize: 13.5
    // Lets the user select and copy the text (the meeting document turns it on).
    property bool selectable: false

    property color primaryColor: palette.windowText
    property color secondaryColor: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                           palette.windowText.b, 0.62)
    property color accentColor: Qt.rgba(0.97, 0.44, 0.25, 1)

    // The number of blocks drawn; for tests and for callers that hide an empty view.
    readonly property int blockCount: blocks.count

    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }

    spacing: 0

    MarkdownBlockModel {
        id: blockModel
        text: root.text
    }

    Repeater {
        id: blocks
        model: blockModel
        delegate: MarkdownBlockView {
            width: root.width
            baseSize: root.contentFontSize
            selectable: root.selectable
            primaryColor: root.primaryColor
            secondaryColor: root.secondaryColor
            accentColor: root.accentColor
        }
    }
}
