import QtQuick
import Corvinta.Design
import Corvinta.Meeting

// One transcript segment, a row of the document's transcript list: its times and text; while
// it is the one being played, an orange bar, an orange time and a faint orange fill. The text
// can be selected and copied.
//   TranscriptRow { segmentText: "We ship on Friday"; startTime: 5; endTime: 9
//                   timeText: "0:05 – 0:09"; playing: true; contentFontSize: 13.5 }
Item {
    id: row
    required property string segmentText
    required property real startTime
    required property real endTime
    required property string timeText
    property bool playing: false
    property real contentFontSize: 13.5
    objectName: "transcriptRow"
    height: content.implicitHeight + 18 + 1

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        color: row.playing ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.055) : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.interactionSpringDuration } }
    }
    Rectangle {
        objectName: "playingMark"
        y: 10
        width: 2
        height: Math.max(0, parent.height - 21)
        color: row.playing ? Theme.orange : "transparent"
    }
    Row {
        id: content
        x: 2 + 12
        y: 9
        width: parent.width - x - 32
        spacing: 14
        Text {
            id: time
            objectName: "segmentTime"
            width: Math.max(76, implicitWidth)
            topPadding: 1
            horizontalAlignment: Text.AlignRight
            text: row.timeText
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pointSize: Math.max(row.contentFontSize - 3, 9)
            font.weight: Font.Medium
            color: row.playing ? Theme.orange
                               : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.45)
        }
        TextEdit {
            id: segmentText
            objectName: "segmentText"
            width: content.width - time.width - 14
            text: row.segmentText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pointSize: row.contentFontSize
            color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, row.playing ? 1 : 0.88)
        }
    }
    TextLineSpacing { document: segmentText.textDocument; spacing: 4 }
    Rectangle {
        x: content.x + time.width + 16
        y: parent.height - 1
        width: parent.width - x
        height: 1
        color: Theme.separator
        opacity: 0.5
    }
}
