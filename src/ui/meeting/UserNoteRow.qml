import QtQuick
import Corvinta.Design
import Corvinta.State

// One typed note on the timeline: the dot, the line down to the next note (not after the
// last), the text and its time of day.
//   UserNoteRow { modelData: note; index: 0; last: true; timeText: "3:42 PM"; contentFontSize: 13.5 }
Item {
    id: noteRow
    required property userNote modelData
    required property int index
    property bool last: true
    property string timeText
    property real contentFontSize: 13.5
    height: column.implicitHeight + (last ? 4 : 18)

    Item {
        id: marker
        width: 7
        height: parent.height
        Rectangle {
            y: 5
            width: 7
            height: 7
            radius: 3.5
            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.75)
        }
        Rectangle {
            objectName: "timelineLine"
            visible: !noteRow.last
            x: 3
            y: 12
            width: 1
            height: parent.height - 12 + 5
            color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.08)
        }
    }
    Column {
        id: column
        anchors.left: marker.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        spacing: 3
        TextEdit {
            objectName: "userNoteText"
            width: parent.width
            text: noteRow.modelData.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pointSize: noteRow.contentFontSize
            color: Theme.labelPrimary
        }
        Text {
            objectName: "userNoteTime"
            text: noteRow.timeText
            textFormat: Text.PlainText
            font.pointSize: Math.max(noteRow.contentFontSize - 4, 9)
            font.weight: Font.Medium
            color: Theme.labelTertiary
        }
    }
}
