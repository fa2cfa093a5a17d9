pragma ComponentBehavior: Bound

import QtQuick
import Corvinta.Design
import Corvinta.Markdown

// Markdown text of the small subset (headings, bullets, checkboxes, quotes, dividers,
// paragraphs, inline emphasis) laid out as a column of blocks. The text is escaped before any
// style is applied; a link opens in the browser only when it is http or https and only when
// the user clicks it.
//   MarkdownView { width: parent.width; text: meeting.summary; contentFontSize: 15 }
Column {
    id: root

    property string text
    // The base size of document text in points; headings and bullets are sized from it. It is
    // the design system's content font size handed down to this view unless set here.
    property real contentFontSize: ViewEnvironment.contentFontSize
    // Lets the user select and copy the text (the meeting document turns it on).
    property bool selectable: false

    property color primaryColor: Theme.labelPrimary
    property color secondaryColor: Theme.labelSecondary
    property color accentColor: Theme.orange

    // The number of blocks drawn; for tests and for callers that hide an empty view.
    readonly property int blockCount: blocks.count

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
