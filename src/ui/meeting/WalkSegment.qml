import QtQuick
import Corvinta.Markdown

// One segment of the visual walk: Markdown text, or an image block.
//   WalkSegment { modelData: { kind: "text", text: "## Decisions" }; contentFontSize: 13.5 }
Item {
    id: segment
    // kind ("text" or "image"), text, url, caption, accepted: as the document model gives them.
    required property var modelData
    property real contentFontSize: 13.5
    readonly property bool isImage: modelData.kind === "image"
    implicitHeight: isImage ? image.implicitHeight : markdown.implicitHeight

    MarkdownView {
        id: markdown
        visible: !segment.isImage
        width: segment.width
        text: segment.isImage ? "" : segment.modelData.text
        selectable: true
        contentFontSize: segment.contentFontSize
    }
    VisualWalkImageBlock {
        id: image
        visible: segment.isImage
        width: segment.width
        imageURL: segment.isImage ? segment.modelData.url : ""
        caption: segment.isImage ? segment.modelData.caption : ""
        accepted: segment.isImage && segment.modelData.accepted
    }
}
