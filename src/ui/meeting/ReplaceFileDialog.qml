import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// The question before an export overwrites a file that is already there: "Replace" (destructive)
// and "Cancel". It writes nothing itself: confirmed() follows "Replace"; however it closes,
// closed() follows and the owner lets go of the waiting export.
//   ReplaceFileDialog { fileName: exporter.replaceFileName; presented: fileName !== ""
//                       onConfirmed: exporter.confirmReplace(); onClosed: exporter.cancelReplace() }
ModalSheet {
    id: dialog
    property string fileName
    signal confirmed()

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
            objectName: "replaceTitle"
            Layout.fillWidth: true
            text: "Replace \u201c" + dialog.fileName + "\u201d?"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            objectName: "replaceMessage"
            Layout.fillWidth: true
            text: "A file with that name already exists in this folder. Replacing it overwrites what it holds now."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.labelSecondary
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8
            LiquidButtonStyle {
                objectName: "cancelReplaceButton"
                text: "Cancel"
                onClicked: dialog.close()
            }
            LiquidButtonStyle {
                objectName: "confirmReplaceButton"
                text: "Replace"
                isDestructive: true
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }
            }
        }
    }
}
