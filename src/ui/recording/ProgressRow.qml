import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One progress bar, 200 wide, with its message under it when there is one.
//   ProgressRow { value: 0.4; message: "Transcribing…" }
Column {
    id: row
    required property real value
    required property string message
    spacing: 6
    ProgressBar {
        objectName: "progressBar"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 200
        from: 0
        to: 1
        value: row.value
        palette.highlight: Theme.accent
    }
    Text {
        objectName: "progressMessage"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: row.message.length > 0
        text: row.message
        textFormat: Text.PlainText
        font.pointSize: 9
        color: Theme.labelTertiary
    }
}
