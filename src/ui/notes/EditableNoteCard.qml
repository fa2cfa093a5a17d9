import QtQuick
import QtQuick.Controls.Basic
import Corvinta.Design

// One quick note: its text (plain, at most 6 lines), its time and whether it was written during
// a recording; hovering shows edit and delete; editing shows the editor with Cancel and Save.
GlassCard {
    id: card
    objectName: "noteCard"

    required property string noteId
    required property string text
    required property string formattedTime
    required property string meetingId
    property bool isEditing: false

    signal startEdit()
    signal save(string text)
    signal cancel()
    signal remove()

    padding: 0
    cornerRadius: 10
    height: isEditing ? editor.implicitHeight : note.implicitHeight

    HoverHandler { id: hover }

    Item {
        id: note
        visible: !card.isEditing
        width: card.width
        implicitHeight: noteColumn.implicitHeight + 28

        Column {
            id: noteColumn
            x: 14
            y: 14
            width: parent.width - 28 - (actions.visible ? actions.width + 12 : 0)
            spacing: 6
            Text {
                objectName: "noteText"
                width: parent.width
                text: card.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                font.pointSize: 14
                color: Theme.labelPrimary
            }
            Row {
                spacing: 8
                Text {
                    objectName: "noteTime"
                    text: card.formattedTime
                    textFormat: Text.PlainText
                    font.pointSize: 9
                    color: Theme.labelTertiary
                }
                Row {
                    objectName: "duringRecording"
                    visible: card.meetingId.length > 0
                    spacing: 3
                    SymbolIcon { name: "mic.fill"; pointSize: 8; color: Theme.labelTertiary }
                    Text { text: "During recording"; font.pointSize: 9; color: Theme.labelTertiary }
                }
            }
        }
        // The whole note area answers a double click, its empty parts too.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onDoubleClicked: card.startEdit()
        }
        Column {
            id: actions
            objectName: "noteActions"
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            spacing: 6
            visible: hover.hovered && !card.isEditing
            scale: visible ? 1 : 0.9
            SymbolIcon {
                objectName: "editButton"
                name: "pencil"
                pointSize: 10
                color: Theme.labelSecondary
                ToolTip.visible: editHover.hovered
                ToolTip.text: "Edit note"
                HoverHandler { id: editHover }
                TapHandler { onTapped: card.startEdit() }
            }
            SymbolIcon {
                objectName: "deleteButton"
                name: "trash"
                pointSize: 10
                color: Qt.rgba(1, 0.23, 0.19, 0.7)
                ToolTip.visible: deleteHover.hovered
                ToolTip.text: "Delete note"
                HoverHandler { id: deleteHover }
                TapHandler { onTapped: card.remove() }
            }
        }
    }

    Column {
        id: editor
        visible: card.isEditing
        width: card.width
        spacing: 8
        // Each time the editor comes on screen it holds the stored text and takes the focus.
        function begin() {
            editArea.text = card.text
            focusLater.restart()
        }
        // Takes the focus once the current event is handled.
        Timer {
            id: focusLater
            interval: 0
            onTriggered: editArea.forceActiveFocus()
        }
        onVisibleChanged: if (visible) begin()
        Component.onCompleted: if (visible) begin()

        ScrollView {
            x: 12
            width: parent.width - 24
            topPadding: 12
            height: Math.min(Math.max(editArea.implicitHeight, 60), 200) + 12
            TextArea {
                id: editArea
                objectName: "noteEditor"
                font.pointSize: 14
                color: Theme.labelPrimary
                wrapMode: TextEdit.Wrap
                background: null
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }
        Item {
            x: 12
            width: parent.width - 24
            height: saveButton.implicitHeight + 10
            LiquidButtonStyle {
                objectName: "cancelButton"
                text: "Cancel"
                font.pointSize: 10
                onClicked: card.cancel()
            }
            LiquidButtonStyle {
                id: saveButton
                objectName: "saveButton"
                anchors.right: parent.right
                isPrimary: true
                text: "Save"
                font.pointSize: 10
                font.weight: Font.DemiBold
                onClicked: if (editArea.text.trim().length > 0) card.save(editArea.text)
            }
        }
    }
}
