import QtQuick
import Corvinta.Design
import Corvinta.Meeting

// The notes typed during the recording as a timeline: a dot per note joined by a thin line,
// the note's text and its time of day.
//   UserNotesSection { doc: documentModel; width: parent.width }
Column {
    id: section
    required property MeetingDocumentModel doc
    property real contentFontSize: ViewEnvironment.contentFontSize
    // The section's width is the document's; its timeline keeps 40 to either side.
    leftPadding: 40
    rightPadding: 40
    topPadding: 4
    bottomPadding: 4
    spacing: 0

    Repeater {
        id: notes
        objectName: "userNoteRows"
        model: section.doc.meeting.userNotes
        onItemAdded: (index, item) => {
            const row = item as UserNoteRow
            row.width = Qt.binding(() => section.width - section.leftPadding - section.rightPadding)
            row.last = Qt.binding(() => row.index === notes.count - 1)
            row.contentFontSize = Qt.binding(() => section.contentFontSize)
            row.timeText = section.doc.noteTimeText(row.modelData.timestamp)
        }
        delegate: UserNoteRow {}
    }
}
