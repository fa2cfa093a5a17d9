import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// The message of a recording that failed to start, shown where "Record" was chosen (the feed,
// the calendar). "OK" or closing the alert clears the message.
//   RecordingErrorAlert { appState: root.appState }
ModalSheet {
    id: alert
    required property AppState appState
    objectName: "recordingErrorAlert"
    presented: alert.appState.recordingErrorMessage.length > 0
    onClosed: alert.appState.recordingErrorMessage = ""
    minimumWidth: 360
    minimumHeight: 150
    width: 360
    height: 150
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        Text {
            text: "Recording Error"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            objectName: "errorMessage"
            Layout.fillWidth: true
            text: alert.appState.recordingErrorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.labelSecondary
        }
        LiquidButtonStyle {
            Layout.alignment: Qt.AlignRight
            objectName: "errorOkButton"
            text: "OK"
            onClicked: alert.appState.recordingErrorMessage = ""
        }
    }
}
