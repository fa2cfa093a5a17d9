import QtQuick
import QtTest
import Corvinta.Notes

TestCase {
    id: testCase
    name: "NotesScreen"
    width: 900
    height: 700
    visible: true
    when: windowShown

    Component {
        id: screenComponent
        NotesListView {
            width: 900
            height: 700
            appState: testAppState
        }
    }

    function cards(screen) {
        const list = findChild(screen, "notesList")
        list.forceLayout()
        let found = []
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const child = list.contentItem.children[i]
            if (child.objectName === "noteCard" && child.visible)
                found.push(child)
        }
        return found.sort((a, b) => a.y - b.y)
    }
    function texts(screen) { return cards(screen).map(c => c.text) }

    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        for (const card of cards(screen))
            testAppState.deleteNoteById(card.noteId)
        tryCompare(testAppState.notes, "count", 0)
        return screen
    }

    function type(field, text) {
        field.forceActiveFocus()
        field.text = ""
        for (let i = 0; i < text.length; ++i) {
            if (text[i] === "\n")
                field.insert(field.cursorPosition, "\n")
            else
                keyClick(text[i])
        }
    }

    function send(screen, text) {
        const field = findChild(screen, "captureField")
        field.text = text
        mouseClick(findChild(screen, "sendButton"))
    }

    function test_emptyStates() {
        const screen = makeScreen()
        compare(findChild(screen, "notesCount").text, "0 notes")
        compare(findChild(screen, "notesEmptyTitle").text, "No notes yet")
        compare(findChild(screen, "notesEmptyDetail").text, "Type below to capture your first note.")
        findChild(screen, "notesSearchField").text = "anything"
        compare(findChild(screen, "notesEmptyTitle").text, "No results")
        compare(findChild(screen, "notesEmptyDetail").text, "Try a different search term.")
    }

    function test_addPutsTheTrimmedNoteOnTop() {
        const screen = makeScreen()
        const field = findChild(screen, "captureField")
        const sendButton = findChild(screen, "sendButton")
        verify(!sendButton.enabledSend)
        send(screen, "  first thought \n")
        compare(field.text, "")
        compare(texts(screen), ["first thought"])
        compare(findChild(screen, "notesCount").text, "1 note")
        // The Return key sends too.
        field.forceActiveFocus()
        field.text = "second"
        keyClick(Qt.Key_Return)
        compare(texts(screen), ["second", "first thought"])
        compare(findChild(screen, "notesCount").text, "2 notes")
        // Spaces only: the button is enabled, sending clears the field and adds nothing.
        field.text = "   "
        verify(sendButton.enabledSend)
        mouseClick(sendButton)
        compare(field.text, "")
        compare(testAppState.notes.count, 2)
        // A note written with no recording running shows only its time.
        verify(!findChild(cards(screen)[0], "duringRecording").visible)
        verify(findChild(cards(screen)[0], "noteTime").text.length > 0)
    }

    function test_filter_data() {
        return [
            { tag: "capitals find lower case", search: "VENDOR", shown: ["vendor contract", "Call the vendor"] },
            { tag: "one space", search: " ", shown: ["vendor contract", "Call the vendor"] },
            { tag: "no match", search: "hiring", shown: [] },
            { tag: "empty shows all", search: "", shown: ["vendor contract", "Budget", "Call the vendor"] },
        ]
    }

    function test_filter(data) {
        const screen = makeScreen()
        send(screen, "Call the vendor")
        send(screen, "Budget")
        send(screen, "vendor contract")
        findChild(screen, "notesSearchField").text = data.search
        compare(texts(screen), data.shown)
        compare(findChild(screen, "notesCount").text, "3 notes") // every note is counted
    }

    function test_editInPlace() {
        const screen = makeScreen()
        send(screen, "older note")
        send(screen, "note to edit")
        let card = cards(screen)[0]
        mouseDoubleClickSequence(card, 20, 20)
        verify(card.isEditing)
        const editor = findChild(card, "noteEditor")
        compare(editor.text, "note to edit")
        tryVerify(() => editor.activeFocus, 5000, "the editor has the keyboard focus")

        // Blank text: Save does nothing, and Cancel shows the old text.
        editor.text = "   \n "
        findChild(card, "saveButton").clicked()
        verify(card.isEditing)
        mouseClick(findChild(card, "cancelButton"))
        verify(!card.isEditing)
        compare(texts(screen), ["note to edit", "older note"])

        // Edited text is stored trimmed, in its place.
        mouseDoubleClickSequence(card, 20, 20)
        findChild(card, "noteEditor").text = "  edited text \n"
        // (A click right after a double click would count as its third click: the button is
        // pressed through its signal here; the pinned-note test clicks it.)
        findChild(card, "saveButton").clicked()
        tryCompare(card, "isEditing", false)
        compare(texts(screen), ["edited text", "older note"])

        // Starting an edit on another card closes the first without storing it.
        mouseDoubleClickSequence(cards(screen)[0], 20, 20)
        findChild(cards(screen)[0], "noteEditor").text = "dropped"
        mouseDoubleClickSequence(cards(screen)[1], 20, 20)
        verify(!cards(screen)[0].isEditing)
        verify(cards(screen)[1].isEditing)
        compare(cards(screen)[0].text, "edited text")
    }

    function test_pinnedNotesKeepTheirPlace() {
        const screen = makeScreen()
        send(screen, "third")
        send(screen, "second")
        send(screen, "first")
        // Pinning elsewhere neither moves a note nor changes it here, and an edit keeps it.
        testAppState.setNotePinned(cards(screen)[2].noteId, true)
        compare(texts(screen), ["first", "second", "third"])
        const pinned = cards(screen)[2]
        // The pencil opens the editor too.
        mouseMove(pinned, 30, 20)
        tryCompare(findChild(pinned, "noteActions"), "visible", true)
        mouseClick(findChild(pinned, "editButton"))
        verify(pinned.isEditing)
        findChild(pinned, "noteEditor").text = "third, edited"
        mouseClick(findChild(pinned, "saveButton"))
        compare(texts(screen), ["first", "second", "third, edited"])
    }

    function test_deleteAtOnce() {
        const screen = makeScreen()
        send(screen, "keep")
        send(screen, "remove me")
        const card = cards(screen)[0]
        mouseMove(card, 30, 20)
        const actions = findChild(card, "noteActions")
        tryCompare(actions, "visible", true)
        mouseClick(findChild(card, "deleteButton"))
        tryCompare(testAppState.notes, "count", 1)
        tryVerify(() => texts(screen).length === 1 && texts(screen)[0] === "keep")
        compare(findChild(screen, "notesCount").text, "1 note")
    }
}
