pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvinta.Design
import Corvinta.Notes
import Corvinta.State

// The quick-notes screen: notes newest first, a search field that narrows them, a card per
// note that edits in place and deletes at once, and the capture bar at the bottom.
//   NotesListView { appState: root.appState }
Item {
    id: screen

    required property AppState appState

    property string editingNoteId: ""

    NotesFilterModel {
        id: filtered
        sourceModel: screen.appState.notes
        searchText: searchField.text
    }

    AppBackground {}

    Item {
        id: header
        width: parent.width
        height: Math.max(titleColumn.implicitHeight, searchBox.height) + 32

        Column {
            id: titleColumn
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                text: "Notes"
                font.pointSize: 22
                font.bold: true
                color: Theme.labelPrimary
            }
            Text {
                objectName: "notesCount"
                text: filtered.countText(screen.appState.notes.count)
                textFormat: Text.PlainText
                font.pointSize: 10
                color: Theme.labelTertiary
            }
        }

        Rectangle {
            id: searchBox
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: searchRow.implicitWidth + 20
            height: searchRow.implicitHeight + 12
            radius: 9
            color: Theme.material
            border.color: Theme.borderSubtle
            border.width: 0.75
            Row {
                id: searchRow
                anchors.centerIn: parent
                spacing: 7
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    pointSize: 11
                    color: Theme.labelTertiary
                }
                TextField {
                    id: searchField
                    objectName: "notesSearchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 150
                    padding: 0
                    placeholderText: "Search notes\u2026"
                    placeholderTextColor: Theme.labelTertiary
                    font.pointSize: 11
                    color: Theme.labelPrimary
                    background: null
                }
                SymbolButton {
                    objectName: "notesSearchClear"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: searchField.text.length > 0
                    symbol: "xmark.circle.fill"
                    text: "Clear"
                    color: Theme.labelTertiary
                    onClicked: searchField.clear()
                }
            }
        }
    }

    Rectangle {
        id: topDivider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Theme.borderSubtle
    }

    ListView {
        id: list
        objectName: "notesList"
        anchors.top: topDivider.bottom
        anchors.bottom: bottomDivider.top
        width: parent.width
        visible: filtered.count > 0
        clip: true
        topMargin: 16
        bottomMargin: 16 + 60
        spacing: 8
        model: filtered
        // No current item: the view would hand the focus to its new current item when a note
        // goes, away from the button the keyboard is on.
        currentIndex: -1
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        removeDisplaced: Transition { NumberAnimation { properties: "y"; duration: 200 } }
        delegate: EditableNoteCard {
            x: 24
            width: list.width - 48
            isEditing: screen.editingNoteId === noteId
            onStartEdit: screen.editingNoteId = noteId
            onSave: text => {
                screen.appState.updateNoteText(noteId, text.trim())
                screen.editingNoteId = ""
            }
            onCancel: screen.editingNoteId = ""
            onRemove: screen.deleteNote(noteId, index, actionsHaveFocus)
        }
    }

    Column {
        objectName: "notesEmptyState"
        anchors.centerIn: list
        visible: filtered.count === 0
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "note.text"
            pointSize: 36
            color: Theme.labelTertiary
        }
        Text {
            objectName: "notesEmptyTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: searchField.text.length > 0 ? "No results" : "No notes yet"
            font.pointSize: 13
            font.weight: Font.DemiBold
            color: Theme.labelSecondary
        }
        Text {
            objectName: "notesEmptyDetail"
            anchors.horizontalCenter: parent.horizontalCenter
            text: searchField.text.length > 0 ? "Try a different search term." : "Type below to capture your first note."
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: 11
            color: Theme.labelTertiary
        }
    }

    Rectangle {
        id: bottomDivider
        anchors.bottom: captureBar.top
        width: parent.width
        height: 1
        color: Theme.borderSubtle
    }

    Rectangle {
        id: captureBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: captureField.height + 4
        color: Theme.material

        SymbolIcon {
            id: micIcon
            x: 22
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4 + 10
            name: "mic"
            pointSize: 14
            color: Theme.labelTertiary
        }
        ScrollView {
            id: captureField
            anchors.left: micIcon.right
            anchors.leftMargin: 10
            anchors.right: sendButton.left
            anchors.rightMargin: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            height: Math.min(Math.max(captureArea.implicitHeight, 1), lineMetrics.lineSpacing * 5 + 20)
            TextArea {
                id: captureArea
                objectName: "captureField"
                topPadding: 10
                bottomPadding: 10
                leftPadding: 0
                rightPadding: 0
                placeholderText: "Capture a thought\u2026"
                placeholderTextColor: Theme.labelTertiary
                font.pointSize: 14
                color: Theme.labelPrimary
                wrapMode: TextEdit.Wrap
                background: null
                Keys.onReturnPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    screen.addNote()
                }
                Keys.onEnterPressed: screen.addNote()
                // Tab and Backtab move the focus; they type no tab.
                Keys.onTabPressed: event => screen.moveFocusFrom(captureArea, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: screen.moveFocusFrom(captureArea, false)
            }
            FontMetrics { id: lineMetrics; font.pointSize: 14 }
        }
        SymbolButton {
            id: sendButton
            objectName: "sendButton"
            readonly property bool enabledSend: captureArea.text.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 22
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4 + 5
            enabled: enabledSend
            symbol: "arrow.up.circle.fill"
            text: "Send"
            pointSize: 22
            color: enabledSend ? Theme.labelPrimary : Theme.labelTertiary
            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
            onClicked: screen.addNote()
        }
    }

    // Deleted by keyboard (`refocus`), the focus goes on to the note that takes its place (the
    // one before it when it was the last, the capture field when none is left). It moves first:
    // the focus of a card that goes away is lost.
    function deleteNote(noteId, row, refocus) {
        if (refocus)
            focusNoteAt(row + 1 < filtered.count ? row + 1 : row - 1)
        appState.deleteNoteById(noteId)
    }

    function moveFocusFrom(item, forward) {
        item.nextItemInFocusChain(forward).forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // The card at a row takes the keyboard focus on its edit button; with no card there, the
    // capture field takes it.
    function focusNoteAt(row) {
        const card = row >= 0 ? list.itemAtIndex(row) as EditableNoteCard : null
        if (card)
            card.focusEditButton()
        else
            captureArea.forceActiveFocus(Qt.TabFocusReason)
    }

    function addNote() {
        appState.addNote(captureArea.text)
        captureArea.text = ""
    }
}
