import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// Why an import was refused ("Couldn't import “x”: it is a pipe, not a file."), shown where the
// import was chosen (the feed, the calendar). "OK" or closing the alert clears the message.
//   ImportErrorAlert { appState: root.appState }
ModalSheet {
    id: alert
    required property AppState appState
    objectName: "importErrorAlert"
    presented: alert.appState.importErrorMessage.length > 0
    onClosed: alert.appState.importErrorMessage = ""
    minimumWidth: 360
    minimumHeight: 150
    width: 360
    height: 150
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        Text {
            text: "Import Error"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            objectName: "errorMessage"
            Layout.fillWidth: true
            text: alert.appState.importErrorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.labelSecondary
        }
        LiquidButtonStyle {
            Layout.alignment: Qt.AlignRight
            objectName: "errorOkButton"
            text: "OK"
            onClicked: alert.appState.importErrorMessage = ""
        }
    }
}
