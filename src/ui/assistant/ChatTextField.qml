pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design

// The multi-line field of both chat input bars: a placeholder while empty, 32 to 80 high
// (longer text scrolls inside), an orange hairline while focused. Return sends when canSend
// and Shift is not held; otherwise the editor inserts a line break.
Rectangle {
    id: field
    property alias text: editor.text
    property alias editor: editor
    property string placeholder
    property bool canSend: false
    property real fontSize: 14
    property real placeholderTop: 9
    property real placeholderLeading: 12
    property real editorPaddingX: 8
    signal submit()

    implicitHeight: Math.min(80, Math.max(32, editor.implicitHeight)) + 6
    radius: 12
    color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
    border.width: 1
    border.color: editor.activeFocus ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.4)
                                     : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.1)
    Behavior on border.color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.leftMargin: field.editorPaddingX
        anchors.rightMargin: field.editorPaddingX
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        TextArea {
            id: editor
            objectName: "chatEditor"
            font.pixelSize: field.fontSize
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            background: null
            padding: 4
            Keys.onReturnPressed: (event) => field.handleReturn(event)
            Keys.onEnterPressed: (event) => field.handleReturn(event)
        }
    }
    Text {
        objectName: "placeholder"
        visible: editor.text.length === 0
        x: field.placeholderLeading
        y: field.placeholderTop
        text: field.placeholder
        textFormat: Text.PlainText
        font.pixelSize: field.fontSize
        color: Theme.labelTertiary
    }

    function handleReturn(event) {
        if ((event.modifiers & Qt.ShiftModifier) || !canSend) {
            event.accepted = false
            return
        }
        event.accepted = true
        submit()
    }
}
