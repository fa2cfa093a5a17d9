import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Markdown
import Corvinta.Meeting

// The meeting notes written by the local text model, with "Copy as Markdown", "Regenerate" and
// their word count; without notes, the empty state that fits the text model and the
// transcript, with "Generate Notes" or "Go to Models", or why the processing failed, with
// "Regenerate".
//   NotesSection { doc: documentModel; width: parent.width }
Column {
    id: section
    required property MeetingDocumentModel doc
    property real contentFontSize: ViewEnvironment.contentFontSize
    spacing: doc.notesPresent ? 16 : 14

    MarkdownView {
        objectName: "notesMarkdown"
        visible: section.doc.notesPresent
        x: 32
        width: section.width - 64
        text: section.doc.notesPresent ? section.doc.notes : ""
        selectable: true
        contentFontSize: section.contentFontSize
    }
    DocEmptyRow {
        objectName: "notesEmptyRow"
        visible: !section.doc.notesPresent
        x: 32
        width: section.width - 64
        icon: "note.text"
        text: section.doc.notesEmptyText
    }
    RowLayout {
        x: 32
        width: section.width - 64
        spacing: 10
        LiquidButtonStyle {
            objectName: "copyNotesButton"
            visible: section.doc.notesPresent
            text: "Copy as Markdown"
            symbol: "doc.on.doc"
            onClicked: Clipboard.copyText(section.doc.notes)
        }
        LiquidButtonStyle {
            objectName: "regenerateNotesButton"
            // Also without notes when the meeting's processing failed: it tries again.
            visible: section.doc.notesPresent || section.doc.notesEmptyButton === "Regenerate"
            text: "Regenerate"
            symbol: "arrow.clockwise"
            enabled: section.doc.regenerateEnabled
            onClicked: section.doc.regenerateNotes()
        }
        LiquidButtonStyle {
            objectName: "generateNotesButton"
            visible: !section.doc.notesPresent && section.doc.notesEmptyButton === "Generate Notes"
            isPrimary: true
            text: "Generate Notes"
            symbol: "wand.and.stars"
            enabled: !section.doc.isRegeneratingNotes
            onClicked: section.doc.regenerateNotes()
        }
        LiquidButtonStyle {
            objectName: "goToModelsButton"
            visible: !section.doc.notesPresent && section.doc.notesEmptyButton === "Go to Models"
            isPrimary: true
            text: "Go to Models"
            symbol: "arrow.right"
            onClicked: section.doc.goToModels()
        }
        Item { Layout.fillWidth: true; implicitHeight: 1 }
        Text {
            objectName: "notesWordCount"
            visible: section.doc.notesPresent
            text: section.doc.notesWordCountText
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.Medium
            color: Theme.labelTertiary
        }
    }
    LiquidOrbLoader {
        objectName: "notesLoader"
        visible: section.doc.isRegeneratingNotes
        x: 32
        width: section.width - 64
        text: "Extracting notes…"
    }
}
