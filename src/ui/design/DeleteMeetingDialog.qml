import QtQuick
import Corvinta.Design

// The confirmation before one meeting is deleted, the same wherever the delete is asked for
// (the document, the calendar, the feed). It deletes nothing itself: confirmed() comes while
// `meetingId` still names the waiting meeting; however it closes, closed() follows and the
// owner clears its waiting meeting.
//   DeleteMeetingDialog { id: del; meetingId: waitingId; meetingTitle: waitingTitle
//                         presented: waitingId !== ""; onClosed: waitingId = ""
//                         onConfirmed: calendar.deleteMeeting(del.meetingId) }
ConfirmationDialog {
    id: dialog
    property string meetingId
    property string meetingTitle

    title: "Delete Meeting"
    message: "Are you sure you want to delete '" + dialog.meetingTitle
             + "'? This will permanently erase the audio and transcript."
    confirmText: "Delete"
}
