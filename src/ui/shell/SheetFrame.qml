import QtQuick
import QtQuick.Controls

// A modal sheet over the window, at least the given size; closing it any way calls closed().
Popup {
    id: sheet
    property real minimumWidth: 640
    property real minimumHeight: 520
    property bool showCloseButton: false
    default property alias content: body.data
    signal closeRequested()

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.max(minimumWidth, Overlay.overlay ? Overlay.overlay.width * 0.6 : minimumWidth)
    height: Math.max(minimumHeight, Overlay.overlay ? Overlay.overlay.height * 0.7 : minimumHeight)
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onClosed: closeRequested()
    background: GlassCardModifier { cornerRadius: 14; elevated: true }

    Item {
        anchors.fill: parent
        Item {
            id: body
            anchors.fill: parent
            anchors.topMargin: sheet.showCloseButton ? 44 : 0
        }
        LiquidButtonStyle {
            objectName: "sheetCloseButton"
            visible: sheet.showCloseButton
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 8
            text: "Close"
            onClicked: sheet.closeRequested()
        }
    }
}
