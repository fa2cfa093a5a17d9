import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// A confirmation of a destructive action: its title (always shown), a message, the
// destructive button and "Cancel". Either button closes it; the destructive one first emits
// confirmed().
//   ConfirmDialog { presented: root.showClearAll; onClosed: root.showClearAll = false
//                   title: "Delete all 3 meetings?"; message: "…"; destructiveText: "Delete All"
//                   onConfirmed: storage.confirmClearAll() }
ModalSheet {
    id: dialog
    property string title
    property string message
    property string destructiveText
    // The destructive button is the accent button for a non-destructive confirmation.
    property bool destructive: true
    signal confirmed()

    width: 360
    height: column.implicitHeight + 40
    minimumWidth: 360
    minimumHeight: 0

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        Text {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 13
            font.bold: true
            color: Theme.labelPrimary
        }
        Text {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 11
            color: Theme.labelSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            Item { Layout.fillWidth: true }
            LiquidButtonStyle {
                objectName: "confirmCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
            TintedLabelButton {
                objectName: "confirmDestructive"
                text: dialog.destructiveText
                labelColor: dialog.destructive ? Theme.red : Theme.orange
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }
            }
        }
    }
}
