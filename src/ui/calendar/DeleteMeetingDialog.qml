import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// The confirmation before a meeting is deleted: "Delete" (destructive) and "Cancel". It
// deletes nothing itself: confirmed() carries the waiting meeting's id; however it closes,
// closed() follows and the owner clears its waiting meeting.
//   DeleteMeetingDialog { meetingId: waitingId; title: waitingTitle; presented: waitingId !== ""
//                         onConfirmed: (id) => calendar.deleteMeeting(id); onClosed: waitingId = "" }
ModalSheet {
    id: dialog
    property string meetingId
    property string title
    signal confirmed(string meetingId)
    minimumWidth: 380
    minimumHeight: 170
    width: 380
    height: 170

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        Text {
            text: "Delete Meeting"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            Layout.fillWidth: true
            text: "Are you sure you want to delete '" + dialog.title
                  + "'? This will permanently erase the audio and transcript."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.labelSecondary
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            LiquidButtonStyle {
                objectName: "cancelDeleteButton"
                text: "Cancel"
                onClicked: dialog.close()
            }
            LiquidButtonStyle {
                objectName: "confirmDeleteButton"
                text: "Delete"
                isDestructive: true
                onClicked: {
                    dialog.confirmed(dialog.meetingId)
                    dialog.close()
                }
            }
        }
    }
}
