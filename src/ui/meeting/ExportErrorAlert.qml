import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// Why an export did not happen, over the document it was asked from. "OK" or closing the
// alert lets the owner clear the message.
//   ExportErrorAlert { message: exporter.errorMessage; presented: message !== ""
//                      onClosed: exporter.dismissError() }
ModalSheet {
    id: alert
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
            text: "Export Failed"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            objectName: "exportErrorMessage"
            Layout.fillWidth: true
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.labelSecondary
        }
        LiquidButtonStyle {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            objectName: "exportErrorOkButton"
            text: "OK"
            onClicked: alert.close()
        }
    }
}
