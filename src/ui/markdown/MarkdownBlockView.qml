import QtQuick
import Corvinta.Markdown

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// One block of a MarkdownView, with the space above it that its predecessor calls for.
Item {
    id: block

    required property int index
    required property int kind
    required property string styledText
    required property int level
    required property bool checked
    required property real spaceAbove

    property real baseSize: 13.5
    property bool selectable: false
    property color primaryColor
    property color secondaryColor
    property color accentColor

    implicitHeight: spaceAbove + content.height
    height: implicitHeight

    // The block's text: rich text made by the parser from escaped source.
    component BlockText: TextEdit {
        readOnly: true
        selectByMouse: block.selectable
        activeFocusOnPress: block.selectable
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        text: block.styledText
        font.pointSize: block.baseSize
        color: block.primaryColor
        onLinkActivated: link => MarkdownLinks.open(link)
        HoverHandler {
            cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            enabled: parent.hoveredLink.length > 0 || block.selectable
        }
    }

    component Bar: Rectangle {
        width: 3
        radius: 2
    }

    Item {
        id: content
        y: block.spaceAbove
        width: block.width
        height: loader.item ? (loader.item as Item).implicitHeight : 0

        Loader {
            id: loader
            width: parent.width
            sourceComponent: {
                switch (block.kind) {
                case MarkdownBlock.H1: return h1
                case MarkdownBlock.H2: return h2
                case MarkdownBlock.H3: return h3
                case MarkdownBlock.Bullet: return bullet
                case MarkdownBlock.Checkbox: return checkbox
                case MarkdownBlock.Blockquote: return quote
                case MarkdownBlock.Paragraph: return paragraph
                case MarkdownBlock.Divider: return divider
                default: return blank
                }
            }
        }
    }

    Component {
        id: h1
        Item {
            implicitHeight: Math.max(h1Text.implicitHeight, 1) + 2
            Bar {
                id: h1Bar
                color: block.accentColor
                height: h1Text.implicitHeight
                anchors.verticalCenter: h1Text.verticalCenter
            }
            BlockText {
                id: h1Text
                objectName: "blockText"
                x: h1Bar.width + 10
                width: parent.width - x
                font.pointSize: block.baseSize + 6.5
                font.bold: true
            }
        }
    }
    Component {
        id: h2
        Item {
            implicitHeight: h2Text.implicitHeight + 1
            BlockText {
                id: h2Text
                objectName: "blockText"
                width: parent.width
                font.pointSize: block.baseSize + 1.5
                font.weight: Font.DemiBold
            }
        }
    }
    Component {
        id: h3
        Item {
            implicitHeight: h3Text.implicitHeight
            BlockText {
                id: h3Text
                objectName: "blockText"
                width: parent.width
                font.pointSize: block.baseSize - 0.5
                font.weight: Font.DemiBold
                color: block.secondaryColor
            }
        }
    }
    Component {
        id: bullet
        Item {
            implicitHeight: Math.max(bulletText.implicitHeight, glyph.implicitHeight)
            Text {
                id: glyph
                objectName: "bulletGlyph"
                x: block.level > 0 ? block.level * 16 + 8 : 0
                width: 12
                text: block.level === 0 ? "\u2022" : "\u25E6"
                textFormat: Text.PlainText
                font.pointSize: block.baseSize
                color: block.secondaryColor
                anchors.baseline: bulletText.baseline
            }
            BlockText {
                id: bulletText
                objectName: "blockText"
                x: glyph.x + glyph.width + 8
                width: parent.width - x
            }
        }
    }
    Component {
        id: checkbox
        Item {
            implicitHeight: Math.max(boxText.implicitHeight, box.height)
            Rectangle {
                id: box
                objectName: "checkboxMark"
                readonly property real side: Math.round(block.baseSize * 0.95)
                width: side
                height: side
                x: (16 - side) / 2
                y: Math.max(0, (boxMetrics.height - side) / 2 + 1)
                radius: 3
                color: block.checked ? block.accentColor : "transparent"
                border.width: block.checked ? 0 : 1.2
                border.color: block.secondaryColor
                Text {
                    anchors.centerIn: parent
                    visible: block.checked
                    text: "\u2713"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pointSize: block.baseSize * 0.7
                    font.bold: true
                }
            }
            FontMetrics {
                id: boxMetrics
                font.pointSize: block.baseSize
            }
            BlockText {
                id: boxText
                objectName: "blockText"
                x: 16 + 8
                width: parent.width - x
                color: block.checked ? block.secondaryColor : block.primaryColor
                font.strikeout: block.checked
            }
        }
    }
    Component {
        id: quote
        Item {
            implicitHeight: quoteText.implicitHeight
            Bar {
                id: quoteBar
                x: 4
                height: quoteText.implicitHeight
                color: Qt.rgba(block.accentColor.r, block.accentColor.g, block.accentColor.b, 0.5)
            }
            BlockText {
                id: quoteText
                objectName: "blockText"
                x: quoteBar.x + quoteBar.width + 10
                width: parent.width - x
                font.italic: true
                color: block.secondaryColor
            }
        }
    }
    Component {
        id: paragraph
        Item {
            implicitHeight: paragraphText.implicitHeight
            BlockText {
                id: paragraphText
                objectName: "blockText"
                width: parent.width
                // 3 points between lines.
                text: "<p style=\"margin:0; line-height:3px; -qt-line-height-type:line-distance\">"
                      + block.styledText + "</p>"
            }
        }
    }
    Component {
        id: divider
        Item {
            implicitHeight: 1 + 8
            Rectangle {
                objectName: "dividerLine"
                width: parent.width
                height: 1
                color: Qt.rgba(block.primaryColor.r, block.primaryColor.g, block.primaryColor.b, 0.16)
            }
        }
    }
    Component {
        id: blank
        Item {
            implicitHeight: 8
        }
    }
}
