import QtQuick
import Corvinta.Design
import Corvinta.Markdown
import Corvinta.Meeting

// The executive summary as an orange callout with "Copy"; without one, the empty row that
// points at regenerating the notes.
//   SummarySection { doc: documentModel; width: parent.width }
Column {
    id: section
    required property MeetingDocumentModel doc
    property real contentFontSize: ViewEnvironment.contentFontSize
    // The section's width is the document's; its content keeps 32 to either side.
    readonly property real contentWidth: width - leftPadding - rightPadding
    leftPadding: 32
    rightPadding: 32
    spacing: 14

    Item {
        objectName: "summaryCallout"
        visible: section.doc.briefSummaryPresent
        width: section.contentWidth
        height: summaryText.implicitHeight + 12 + 4
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.06)
        }
        Rectangle {
            y: 2
            width: 3
            height: parent.height - 4
            radius: 1.5
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.orange }
                GradientStop { position: 1.0; color: Theme.orangeGlowEnd }
            }
        }
        MarkdownView {
            id: summaryText
            objectName: "summaryMarkdown"
            x: 3 + 16
            y: 2 + 6
            width: parent.width - x - 4
            text: section.doc.briefSummaryPresent ? section.doc.briefSummary : ""
            selectable: true
            contentFontSize: section.contentFontSize
        }
    }
    LiquidButtonStyle {
        objectName: "copySummaryButton"
        visible: section.doc.briefSummaryPresent
        text: "Copy"
        symbol: "doc.on.doc"
        onClicked: Clipboard.copyText(section.doc.briefSummary)
    }
    DocEmptyRow {
        objectName: "summaryEmptyRow"
        visible: !section.doc.briefSummaryPresent
        width: section.contentWidth
        icon: "sparkles"
        text: "Summary not available. Regenerate Meeting Notes to produce one."
    }
}
