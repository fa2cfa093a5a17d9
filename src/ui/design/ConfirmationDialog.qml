import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// The one confirmation of the application: its title (always shown), a message, "Cancel" and
// the confirming button, drawn destructive (red, never primary) unless `destructive` is off,
// when it is the primary button. Either button closes it; the confirming one first emits
// confirmed(). It does nothing itself: however it closes, closed() follows and the owner
// clears the state that presented it.
//   ConfirmationDialog { title: "Delete all 3 meetings?"; message: "…"; confirmText: "Delete All"
//                        presented: root.showClearAll; onClosed: root.showClearAll = false
//                        onConfirmed: storage.confirmClearAll() }
ModalSheet {
    id: dialog
    property string title
    property string message
    property string confirmText
    property bool destructive: true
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
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Text {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            text: dialog.message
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
                objectName: "confirmCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
            LiquidButtonStyle {
                objectName: "confirmButton"
                text: dialog.confirmText
                isDestructive: dialog.destructive
                isPrimary: !dialog.destructive
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }
            }
        }
    }
}
