import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// The one alert of the application: why something did not happen, with its title and "OK".
// "OK", Escape or closing it any other way ends in closed(), where the owner clears the message.
//   AlertDialog { title: "Export Failed"; message: exporter.errorMessage
//                 presented: message.length > 0; onClosed: exporter.dismissError() }
ModalSheet {
    id: alert
    property string title
    property string message

    width: 380
    height: column.implicitHeight + 40
    minimumWidth: 380
    minimumHeight: 0

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.labelSecondary
        }
        LiquidButtonStyle {
            objectName: "alertOkButton"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            text: "OK"
            onClicked: alert.close()
        }
    }
}
