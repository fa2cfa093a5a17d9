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
        tryCompare(findChild(pinned, "noteActions"), "shown", true)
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
        tryCompare(actions, "shown", true)
        mouseClick(findChild(card, "deleteButton"))
        tryCompare(testAppState.notes, "count", 1)
        tryVerify(() => texts(screen).length === 1 && texts(screen)[0] === "keep")
        compare(findChild(screen, "notesCount").text, "1 note")
    }

    // The pointer rests on the capture bar, away from every card.
    function pointerAway(screen) {
        mouseMove(findChild(screen, "captureField"), 5, 5)
    }

    // Everything a card does, by keyboard alone: Tab reaches its edit and delete buttons (drawn
    // while one has the focus, with the focus frame), Return and Space press them; in the editor
    // Tab moves on instead of typing a tab, Ctrl+Return saves and Escape cancels.
    function test_keyboardEditsAndDeletes() {
        const screen = makeScreen()
        send(screen, "older note")
        send(screen, "note to edit")
        pointerAway(screen)
        let card = cards(screen)[0]
        const actions = findChild(card, "noteActions")
        const editButton = findChild(card, "editButton")
        tryCompare(actions, "shown", false)

        // From the search field (its clear control is hidden while it is empty).
        findChild(screen, "notesSearchField").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(editButton.activeFocus, "Tab reaches the note's edit button")
        verify(actions.shown)
        verify(findChild(editButton, "focusFrame").visible, "the focus frame shows")
        keyClick(Qt.Key_Return)
        verify(card.isEditing)
        const editor = findChild(card, "noteEditor")
        tryVerify(() => editor.activeFocus)

        // Tab moves on to Cancel, then Save, and Shift+Tab back; no tab is typed.
        keyClick(Qt.Key_Tab)
        verify(findChild(card, "cancelButton").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(findChild(card, "saveButton").activeFocus)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(editor.activeFocus)
        compare(editor.text, "note to edit")

        // Ctrl+Return saves, trimmed; Return alone breaks the line.
        editor.selectAll()
        for (const c of "  edited")
            keyClick(c)
        keyClick(Qt.Key_Return)
        for (const c of "by keys ")
            keyClick(c)
        keySequence("Ctrl+Return")
        tryCompare(card, "isEditing", false)
        compare(texts(screen), ["edited\nby keys", "older note"])
        // The focus is back on the note's edit button.
        tryVerify(() => editButton.activeFocus)

        // Space opens the editor; Escape drops what was typed.
        keyClick(Qt.Key_Space)
        verify(card.isEditing)
        tryVerify(() => editor.activeFocus)
        editor.selectAll()
        keyClick("x")
        keyClick(Qt.Key_Escape)
        verify(!card.isEditing)
        compare(texts(screen), ["edited\nby keys", "older note"])
        tryVerify(() => editButton.activeFocus)

        // A blank text: Ctrl+Return keeps the editor open; Escape from the Save button cancels.
        keyClick(Qt.Key_Return)
        tryVerify(() => editor.activeFocus)
        editor.selectAll()
        keyClick(Qt.Key_Space)
        keySequence("Ctrl+Return")
        verify(card.isEditing)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        verify(findChild(card, "saveButton").activeFocus)
        keyClick(Qt.Key_Escape)
        verify(!card.isEditing)
        compare(texts(screen), ["edited\nby keys", "older note"])

        // Return on the delete button removes the note; the focus goes on to the next note.
        tryVerify(() => editButton.activeFocus)
        keyClick(Qt.Key_Tab)
        verify(findChild(card, "deleteButton").activeFocus)
        keyClick(Qt.Key_Return)
        tryCompare(testAppState.notes, "count", 1)
        compare(texts(screen), ["older note"])
        card = cards(screen)[0]
        tryVerify(() => findChild(card, "editButton").activeFocus)
        // Space deletes the last one, and the capture field takes the focus.
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        tryCompare(testAppState.notes, "count", 0)
        tryVerify(() => findChild(screen, "captureField").activeFocus)
    }

    // The search field's clear control and the send button, by keyboard.
    function test_keyboardClearsTheSearchAndSends() {
        const screen = makeScreen()
        send(screen, "vendor call")
        const search = findChild(screen, "notesSearchField")
        search.forceActiveFocus()
        for (const c of "zz")
            keyClick(c)
        compare(texts(screen), [])
        keyClick(Qt.Key_Tab)
        const clear = findChild(screen, "notesSearchClear")
        verify(clear.activeFocus)
        verify(findChild(clear, "focusFrame").visible, "the focus frame shows")
        keyClick(Qt.Key_Space)
        compare(search.text, "")
        compare(texts(screen), ["vendor call"])

        const field = findChild(screen, "captureField")
        field.forceActiveFocus()
        for (const c of "by key")
            keyClick(c)
        keyClick(Qt.Key_Tab)
        const sendButton = findChild(screen, "sendButton")
        verify(sendButton.activeFocus)
        keyClick(Qt.Key_Return)
        compare(texts(screen), ["by key", "vendor call"])
        compare(field.text, "")
    }
}
