import QtQuick
import QtQuick.Controls.Basic
import Corvinta.Design

// One quick note: its text (plain, at most 6 lines), its time and whether it was written during
// a recording; hovering shows edit and delete; editing shows the editor with Cancel and Save.
// By keyboard: Tab reaches edit and delete (they show while one of them has the focus); in the
// editor Tab moves on instead of typing a tab, Ctrl+Return saves and Escape cancels.
GlassCard {
    id: card
    objectName: "noteCard"

    required property int index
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

    // Whether the edit or the delete button has the keyboard focus.
    readonly property bool actionsHaveFocus: editButton.activeFocus || deleteButton.activeFocus
    function focusEditButton() { editButton.forceActiveFocus(Qt.TabFocusReason) }

    // Leaving the editor by keyboard puts the focus on the note's edit button.
    property bool refocusAfterEditing: false
    onIsEditingChanged: {
        if (!isEditing && refocusAfterEditing) {
            refocusAfterEditing = false
            refocusLater.restart()
        }
    }
    // Once the note is back on screen.
    Timer {
        id: refocusLater
        interval: 0
        onTriggered: card.focusEditButton()
    }

    Item {
        id: note
        visible: !card.isEditing
        width: card.width
        implicitHeight: noteColumn.implicitHeight + 28

        Column {
            id: noteColumn
            x: 14
            y: 14
            width: parent.width - 28 - (actions.shown ? actions.width + 12 : 0)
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
        // Drawn while the pointer is over the card or one of the buttons has the keyboard focus;
        // never hidden from the focus chain, so that Tab reaches them.
        Column {
            id: actions
            objectName: "noteActions"
            readonly property bool shown: (hover.hovered || card.actionsHaveFocus) && !card.isEditing
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            spacing: 6
            opacity: shown ? 1 : 0
            scale: shown ? 1 : 0.9
            Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
            Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
            SymbolButton {
                id: editButton
                objectName: "editButton"
                symbol: "pencil"
                text: "Edit note"
                pointSize: 10
                color: Theme.labelSecondary
                PlainToolTip { visible: editButton.hovered || editButton.visualFocus; text: editButton.text }
                onClicked: card.startEdit()
            }
            SymbolButton {
                id: deleteButton
                objectName: "deleteButton"
                symbol: "trash"
                text: "Delete note"
                pointSize: 10
                color: Qt.rgba(1, 0.23, 0.19, 0.7)
                PlainToolTip { visible: deleteButton.hovered || deleteButton.visualFocus; text: deleteButton.text }
                onClicked: card.remove()
            }
        }
    }

    Column {
        id: editor
        visible: card.isEditing
        width: card.width
        spacing: 8
        Keys.onEscapePressed: editor.cancel()
        Keys.onReturnPressed: event => editor.saveByKey(event)
        Keys.onEnterPressed: event => editor.saveByKey(event)

        // "Save": a blank text keeps the editor open.
        function save() {
            if (editArea.text.trim().length === 0)
                return
            card.refocusAfterEditing = editor.hasKeyboardFocus()
            card.save(editArea.text)
        }
        function cancel() {
            card.refocusAfterEditing = editor.hasKeyboardFocus()
            card.cancel()
        }
        // Ctrl+Return saves; a plain Return (a line break in the editor) is not handled here.
        function saveByKey(event) {
            if (event.modifiers & Qt.ControlModifier)
                editor.save()
            else
                event.accepted = false
        }
        function moveFocus(forward) {
            editArea.nextItemInFocusChain(forward).forceActiveFocus(forward ? Qt.TabFocusReason
                                                                            : Qt.BacktabFocusReason)
        }
        function hasKeyboardFocus() {
            return editArea.activeFocus || cancelButton.activeFocus || saveButton.activeFocus
        }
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
                // Tab and Backtab move the focus; they type no tab.
                Keys.onTabPressed: event => editor.moveFocus(!(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: editor.moveFocus(false)
                Keys.onReturnPressed: event => editor.saveByKey(event)
                Keys.onEnterPressed: event => editor.saveByKey(event)
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }
        Item {
            x: 12
            width: parent.width - 24
            height: saveButton.implicitHeight + 10
            LiquidButtonStyle {
                id: cancelButton
                objectName: "cancelButton"
                text: "Cancel"
                font.pointSize: 10
                onClicked: editor.cancel()
            }
            LiquidButtonStyle {
                id: saveButton
                objectName: "saveButton"
                anchors.right: parent.right
                isPrimary: true
                text: "Save"
                font.pointSize: 10
                font.weight: Font.DemiBold
                onClicked: editor.save()
            }
        }
    }
}
