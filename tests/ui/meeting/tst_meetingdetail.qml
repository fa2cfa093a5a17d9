import QtQuick
import QtTest
import Corvinta.Design
import Corvinta.Meeting
import Corvinta.State
import Corvinta.MeetingTest

// The meeting document over real application states holding meetings made for each case.
TestCase {
    id: testCase
    name: "MeetingDetailView"
    width: 1100
    height: 900
    visible: true
    when: windowShown

    MeetingFixture { id: fixture }

    Component {
        id: viewComponent
        MeetingDetailView {
            width: testCase.width
            height: testCase.height
        }
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = findByName(children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item)
            return findByName(item.contentItem, name)
        return null
    }
    function openDocument(recipe) {
        var state = fixture.makeState([recipe])
        return createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: onlyId(state) })
    }
    // The id of the state's first meeting (the list model's id role).
    function onlyId(state) {
        return state.meetings.data(state.meetings.index(0, 0), 257) + ""
    }
    function visibleRail(view) {
        var ids = ["notes", "summary", "userNotes", "screenshots", "visualWalk", "transcript"]
        return ids.filter(id => findByName(view, "rail_" + id).visible)
    }

    function test_sections_data() {
        return [
            { tag: "empty", recipe: {}, rail: ["notes"], initial: "notes", mark: false, words: false },
            { tag: "empty notes", recipe: { summary: "" }, rail: ["notes", "summary"], initial: "notes", mark: true, words: false },
            { tag: "brief only", recipe: { briefSummary: "Short" }, rail: ["notes", "summary"], initial: "summary", mark: false, words: false },
            { tag: "transcript only", recipe: { transcript: ["hello there", "bye"] }, rail: ["notes", "transcript"], initial: "transcript", mark: false, words: true },
            { tag: "screenshots", recipe: { screenshots: 2 }, rail: ["notes", "screenshots", "visualWalk"], initial: "notes", mark: false, words: false },
        ]
    }
    function test_sections(data) {
        var view = openDocument(data.recipe)
        compare(visibleRail(view), data.rail)
        compare(view.activeSection, data.initial)
        compare(findByName(view, "notesMark").visible, data.mark)
        compare(findByName(view, "wordCountLabel").visible, data.words)
        for (var id of data.rail)
            verify(findByName(view, "section_" + id).visible, id)
        if (data.rail.indexOf("visualWalk") >= 0)
            verify(findByName(findByName(view, "section_visualWalk"), "betaMark").visible)
        if (data.words)
            compare(findByName(view, "wordCountLabel").text, "3 words")
    }

    // A meeting opens at its top, on the notes the rail marks, also once the sections above
    // the transcript have been laid out and whatever their sizes: the view stays on the chosen
    // section until the user scrolls.
    function test_opensAtTheTopOnItsNotes() {
        var notes = "# Weekly sync\n\n## Decisions\n\n"
        for (var i = 0; i < 40; ++i)
            notes += "- decision number " + i + " with a few more words to wrap\n"
        var texts = []
        for (var j = 0; j < 80; ++j)
            texts.push("transcript line " + j)
        var view = openDocument({ summary: notes, briefSummary: "We ship on Friday.", userNotes: ["check"],
                                  screenshots: 2, transcript: texts })
        compare(view.activeSection, "notes")
        var scroll = view.documentScroll
        var notesFrame = findByName(view, "section_notes")
        tryVerify(() => scroll.count === 80)
        waitForItemPolished(scroll)
        waitForRendering(view)
        compare(Math.round(notesFrame.mapToItem(scroll, 0, 0).y), 0)
        verify(scroll.atYBeginning)
        // Larger text makes every section taller: the chosen section stays at the top.
        findByName(view, "rail_transcript").clicked()
        var transcriptFrame = findByName(view, "section_transcript")
        tryVerify(() => Math.round(transcriptFrame.mapToItem(scroll, 0, 0).y) === 0)
        view.textSizeStep = 3
        waitForItemPolished(scroll)
        tryVerify(() => Math.round(transcriptFrame.mapToItem(scroll, 0, 0).y) === 0)
        // Once the user has scrolled, the document stays where the user left it.
        mouseWheel(scroll, scroll.width / 2, scroll.height / 2, 0, -240)
        tryVerify(() => !scroll.moving)
        verify(!view.holdsActiveSection)
        verify(transcriptFrame.mapToItem(scroll, 0, 0).y < -1)
    }

    // A title of 166 characters wraps over six lines in the smallest sheet: the chat toggle
    // stays whole at the rail's foot, the links scroll above it instead of running under it,
    // every link can still be reached and clicked, and no label is cut off.
    function test_longTitleKeepsTheRailWhole() {
        var title = "Cross-functional alignment on the enterprise onboarding overhaul, SSO migration sequencing "
                    + "and the support handover plan for Marrowgate Facilities and Tillbrook Water"
        var state = fixture.makeState([{ title: title, summary: "# Notes", briefSummary: "Short", userNotes: ["a"],
                                         screenshots: 1, transcript: ["hello"], audio: "wav" }])
        var view = createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: onlyId(state) })
        view.width = 800
        view.height = 600
        tryCompare(view.audioPlayer, "hasAudio", true)
        waitForRendering(view)
        var toggle = findByName(view, "chatToggle")
        for (var chat of [false, true]) {
            view.showOrbly = chat
            waitForRendering(view)
            verify(toggle.mapToItem(view, 0, toggle.height).y <= view.height)
            var label = findByName(toggle, "chatToggleLabel")
            verify(label.mapToItem(toggle, label.width, 0).x <= toggle.width, label.text + " is cut off")
        }
        view.showOrbly = false
        var area = findByName(view, "railLinks")
        verify(area !== null)
        var areaTop = area.mapToItem(view, 0, 0).y
        var areaFoot = area.mapToItem(view, 0, area.height).y
        verify(areaFoot <= toggle.mapToItem(view, 0, 0).y)
        for (var id of ["notes", "summary", "userNotes", "screenshots", "visualWalk", "transcript"]) {
            var link = findByName(view, "rail_" + id)
            var text = findByName(link, "railLabel")
            verify(text.mapToItem(link, text.width, 0).x <= link.width, text.text + " is cut off")
            area.contentY = Math.max(0, Math.min(link.y, area.contentHeight - area.height))
            var top = link.mapToItem(view, 0, 0).y
            verify(top >= areaTop - 0.5 && top + link.height <= areaFoot + 0.5, id + " lies outside the rail")
            mouseClick(link)
            compare(view.activeSection, id)
        }
    }

    function test_notesEmptyStates_data() {
        return [
            { tag: "ready, no transcript", ready: true, transcript: [], text: "Transcribe the audio first, then generate notes.", button: "" },
            { tag: "ready, transcript", ready: true, transcript: ["we ship"], text: "The AI is ready — generate notes below.", button: "generateNotesButton" },
            { tag: "not ready", ready: false, transcript: [], text: "Download the local AI model from the Models tab to generate private, on-device meeting notes.", button: "goToModelsButton" },
            // A meeting whose processing failed says why, whatever the models, and offers to try again.
            { tag: "processing failed", ready: false, transcript: [], failure: "The microphone's track could not be mixed into the recording.",
              text: "The microphone's track could not be mixed into the recording. Choose Regenerate to try again.", button: "regenerateNotesButton" },
        ]
    }
    function test_notesEmptyStates(data) {
        var state = fixture.makeState([{ transcript: data.transcript, processingError: data.failure || "" }])
        fixture.setModelsReady(state, data.ready)
        var view = createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: onlyId(state) })
        var section = findByName(view, "section_notes")
        compare(findByName(section, "emptyRowText").text, data.text)
        for (var name of ["generateNotesButton", "goToModelsButton", "regenerateNotesButton"])
            compare(findByName(section, name).visible, name === data.button, name)
        if (data.failure)
            verify(findByName(section, "regenerateNotesButton").enabled, "a failed processing can be tried again")
        if (data.button === "goToModelsButton") {
            findByName(section, data.button).clicked()
            compare(state.navigation.selectedNavItem, AppState.NavigationItem.Models)
        }
    }

    // "Regenerate" follows the text model, whatever the speech model says.
    function test_regenerateFollowsTheTextModel_data() {
        return [
            { tag: "text ready, speech not", text: true, speech: 0, enabled: true },
            { tag: "text not, speech ready", text: false, speech: 2, enabled: false },
        ]
    }
    function test_regenerateFollowsTheTextModel(data) {
        var state = fixture.makeState([{ summary: "# Notes\n\nword  second\nthird", transcript: ["we ship"] }])
        fixture.setModelsReady(state, data.text)
        fixture.setSpeechModel(state, data.speech)
        var view = createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: onlyId(state) })
        compare(findByName(view, "regenerateNotesButton").enabled, data.enabled)
        // Split at blanks only: "#", "Notes\n\nword", "second\nthird".
        compare(findByName(view, "notesWordCount").text, "3 words")
    }

    function test_textSizeStepper() {
        var view = openDocument({ transcript: ["hello"] })
        var minus = findByName(view, "smallerTextButton")
        var plus = findByName(view, "largerTextButton")
        view.textSizeStep = 0
        verify(!minus.enabled)
        for (var i = 0; i < 4; ++i)
            plus.clicked()
        compare(view.textSizeStep, 3)
        verify(!plus.enabled)
        compare(view.documentFontSize, 17.5)
        tryCompare(findByName(view, "sizePreview").font, "pointSize", 13.5)
    }

    function test_screenCaptures() {
        var view = openDocument({ screenshots: 3, visualWalk: true })
        var section = findByName(view, "screenshotsSection")
        compare(findByName(section, "captureCount").text, "3 captures")
        compare(findByName(section, "positionLabel").text, "1 / 3")
        verify(!findByName(section, "previousShotButton").enabled)
        findByName(section, "nextShotButton").clicked()
        compare(view.screenshotIndex, 1)
        compare(findByName(section, "positionLabel").text, "2 / 3")
        // Thumbnails decode at their own size, off the main thread.
        var thumb = findByName(section, "thumbnail0")
        var image = findByName(thumb, "thumbnailImage")
        verify(image.asynchronous)
        tryCompare(image, "status", Image.Ready, 10000)
        verify(image.sourceSize.width <= 320 && image.implicitWidth <= 320, image.implicitWidth)
        compare(findByName(thumb, "thumbnailTime").text, "0:30")
        // Tapping the third selects it and opens its detail sheet.
        var third = findByName(section, "thumbnail2")
        mouseClick(third)
        compare(view.screenshotIndex, 2)
        verify(view.hasSelectedScreenshot)
        var sheet = view.screenshotSheet
        tryCompare(sheet, "opened", true)
    }

    function test_visualWalkSection() {
        var view = openDocument({ screenshots: 2, visualWalk: true })
        var walk = findByName(view, "section_visualWalk")
        verify(findByName(walk, "copyWalkButton").visible)
        verify(!findByName(walk, "generateWalkButton").visible)
        verify(findByName(walk, "regenerateWalkButton").enabled)
        var copied = view.documentModel.stripMarkers(view.documentModel.meeting.visualWalk)
        verify(copied.indexOf("@@VWIMG:") < 0)
        verify(copied.indexOf("*Slide 1 of the plan*") >= 0)
        var captions = []
        function collect(item) {
            if (item.objectName === "imageCaption" && item.text.length > 0)
                captions.push(item.text)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(walk)
        compare(captions, ["Slide 1 of the plan", "Slide 2 of the plan"])
    }

    // The transcript rows the document's list shows now, in order.
    function shownRows(view) {
        var list = view.documentScroll
        list.forceLayout()
        var rows = []
        for (var i = 0; i < list.count; ++i) {
            var row = list.itemAtIndex(i)
            if (row !== null)
                rows.push(row)
        }
        return rows
    }
    // Every transcript row item that exists, shown or kept for reuse.
    function madeRows(view) {
        var children = view.documentScroll.contentItem.children
        var count = 0
        for (var i = 0; i < children.length; ++i) {
            if (children[i].objectName === "transcriptRow")
                ++count
        }
        return count
    }
    function test_transcriptFilterAndPlayingMark() {
        var view = openDocument({ transcript: ["We agreed to Ship", "then lunch", "shipping dates"], audio: "wav" })
        var section = findByName(view, "transcriptSection")
        compare(section.rowCount, 3)
        view.transcriptSearch = "ship"
        compare(section.rowCount, 2)
        view.transcriptSearch = "lunch "
        compare(section.rowCount, 0)
        findByName(section, "clearSearchButton").clicked()
        compare(view.transcriptSearch, "")
        compare(section.rowCount, 3)
        // The search field types into the filter.
        var field = findByName(section, "transcriptSearchField")
        field.forceActiveFocus()
        keyClick(Qt.Key_L)
        verify(field.activeFocus, "after one key")
        keyClick(Qt.Key_U)
        compare(view.transcriptSearch, "lu")
        compare(section.rowCount, 1)
        verify(field.activeFocus) // the field stays while its rows change under it
        findByName(section, "clearSearchButton").clicked()
        // The bar shows for a playable recording; paused at 5 s the second segment is marked.
        tryCompare(view.audioPlayer, "hasAudio", true)
        verify(findByName(view, "audioBar").visible)
        view.audioPlayer.seek(5)
        var rows = shownRows(view)
        compare(rows.map(r => r.segmentText), ["We agreed to Ship", "then lunch", "shipping dates"])
        compare(rows.map(r => r.timeText), ["0:00 – 0:04", "0:04 – 0:08", "0:08 – 0:12"])
        compare(rows.filter(r => r.playing).map(r => r.segmentText), ["then lunch"])
        // A row's text can be selected and copied.
        var text = findByName(rows[0], "segmentText")
        verify(text.selectByMouse)
        text.selectAll()
        compare(text.selectedText, "We agreed to Ship")
    }

    // The summary and the notes typed during the recording wrap inside the document, keeping
    // their margins to the right as to the left, however long their lines.
    function test_sectionsKeepTheirTextInside_data() {
        return [
            { tag: "summary", section: "section_summary", text: "summaryMarkdown", margin: 32 },
            { tag: "your notes", section: "section_userNotes", text: "userNoteText", margin: 40 },
        ]
    }
    function test_sectionsKeepTheirTextInside(data) {
        var sentence = "Line up product, engineering, support and customer success on the enterprise onboarding "
                 + "work and on who owns what for the two largest accounts and their roadmaps."
        var view = openDocument({ summary: "## Notes", briefSummary: sentence, userNotes: [sentence] })
        var frame = findByName(view, data.section)
        tryVerify(() => frame.visible && frame.width > 0)
        var text = findByName(frame, data.text)
        tryVerify(() => text.height > 0)
        var left = text.mapToItem(frame, 0, 0).x
        var right = text.mapToItem(frame, text.width, 0).x
        verify(left >= data.margin - 0.5, "starts at " + left)
        verify(right <= frame.width - data.margin + 0.5, "ends at " + right + " of " + frame.width)
    }

    // A transcript text that wraps keeps 4 of space between its lines.
    Component {
        id: plainEdit
        TextEdit { textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap }
    }
    function test_transcriptLineSpacing() {
        var spoken = "We went through the whole plan for the quarter, the hiring, the budget and the launch "
                   + "dates, and agreed to meet again next week with the numbers."
        var view = openDocument({ transcript: [spoken] })
        view.activeSection = "transcript"
        tryVerify(() => shownRows(view).length === 1)
        var text = findByName(shownRows(view)[0], "segmentText")
        tryVerify(() => text.lineCount >= 2)
        var plain = createTemporaryObject(plainEdit, testCase, { width: text.width, text: spoken, font: text.font })
        compare(plain.lineCount, text.lineCount)
        var extra = text.contentHeight - plain.contentHeight
        verify(extra >= 4 * (text.lineCount - 1) - 0.5 && extra <= 4 * text.lineCount + 0.5,
               extra + " over " + text.lineCount + " lines")
    }

    // A two-hour meeting's transcript: its rows are made as they come into view, not when the
    // document opens; a search keeps the rows that stay; a change of another meeting of the
    // library, or one of this meeting that leaves its transcript as it was, remakes none.
    SignalSpy { id: meetingSpy; signalName: "meetingChanged" }
    SignalSpy { id: resetSpy; signalName: "modelReset" }
    function test_transcriptRowsAreMadeLazilyAndOtherMeetingsRebuildNothing() {
        var texts = []
        for (var i = 0; i < 1500; ++i)
            texts.push("segment " + i + (i % 10 === 0 ? " about the budget" : " on the plan"))
        var state = fixture.makeState([{ title: "Long meeting", transcript: texts },
                                       { title: "Other meeting", transcript: ["hello"] }])
        // The ids of the long meeting and of the other one (roles: 257 id, 258 title).
        var rowOf = title => [0, 1].filter(row => state.meetings.data(state.meetings.index(row, 0), 258) === title)[0]
        var ids = ["Long meeting", "Other meeting"].map(title => state.meetings.data(state.meetings.index(rowOf(title), 0), 257) + "")
        var view = createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: ids[0] })
        var doc = view.documentModel
        compare(doc.transcriptRows.count, 1500)
        view.activeSection = "transcript"
        tryVerify(() => shownRows(view).length > 0)
        verify(madeRows(view) < 100, madeRows(view))

        // To the end: the last rows are made there, and still only a screenful or so exist.
        view.documentScroll.positionViewAtEnd()
        var atEnd = shownRows(view)
        verify(atEnd.some(r => r.segmentText === texts[1499]))
        verify(!atEnd.some(r => r.segmentText === texts[0]))
        verify(madeRows(view) < 100, madeRows(view))
        view.documentScroll.positionViewAtBeginning()

        view.transcriptSearch = "budget"
        compare(doc.transcriptRows.count, 150)
        var before = shownRows(view)
        verify(before.length > 0)

        meetingSpy.target = doc
        resetSpy.target = doc.transcriptRows
        meetingSpy.clear()
        resetSpy.clear()
        state.deleteMeetingById(ids[1])
        compare(state.meetings.count, 1)
        compare(meetingSpy.count, 0)
        compare(resetSpy.count, 0)
        var after = shownRows(view)
        compare(after.length, before.length)
        for (var k = 0; k < after.length; ++k)
            verify(after[k] === before[k], "row " + k + " was made again")
    }

    function test_unplayableRecordingHidesTheBar() {
        var view = openDocument({ transcript: ["hello"], audio: "unplayable" })
        tryCompare(view.audioPlayer, "hasAudio", false, 20000)
        verify(!findByName(view, "audioBar").visible)
    }

    function test_userNotesTimeline() {
        var view = openDocument({ userNotes: ["first", "second", "third"] })
        var section = findByName(view, "section_userNotes")
        verify(section.visible)
        var lines = []
        function collect(item) {
            if (item.objectName === "timelineLine")
                lines.push(item.visible)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(section)
        compare(lines, [true, true, false])
    }

    function test_chatToggleAndRail() {
        var view = openDocument({ transcript: ["hello"] })
        compare(findByName(view, "chatToggleLabel").text, "Ask Orbly")
        view.showOrbly = true
        compare(findByName(view, "chatToggleLabel").text, "Back to Notes")
        verify(!findByName(view, "rail_transcript").active)
        findByName(view, "rail_notes").clicked()
        verify(!view.showOrbly)
        compare(view.activeSection, "notes")
        verify(findByName(view, "rail_notes").active)
    }

    function test_deleteAsksThenRemovesAndCloses() {
        var state = fixture.makeState([{ title: "Quarterly plan", audio: "wav" }])
        var view = createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: onlyId(state) })
        var dismissed = signalSpyComponent.createObject(testCase, { target: view, signalName: "dismissRequested" })
        findByName(view, "deleteButton").clicked()
        var dialog = view.deleteDialog
        tryCompare(dialog, "opened", true)
        compare(findByName(dialog, "confirmMessage").text,
                "Are you sure you want to delete 'Quarterly plan'? This will permanently erase the audio and transcript.")
        // "Delete" is drawn destructive, not as the primary button.
        const confirm = findByName(dialog, "confirmButton")
        verify(!findByName(confirm, "primaryFill").visible)
        compare(String(confirm.contentItem.children[1].color), String(Theme.red))
        findByName(dialog, "confirmCancel").clicked()
        compare(state.meetings.count, 1)
        view.showDeleteConfirmation = true
        tryCompare(dialog, "opened", true)
        findByName(dialog, "confirmButton").clicked()
        compare(state.meetings.count, 0)
        compare(dismissed.count, 1)
        verify(!view.audioPlayer.hasAudio)
    }
    Component { id: signalSpyComponent; SignalSpy {} }

    function rowOf(sheet, i) { return findByName(sheet, "exportRow" + i) }

    function test_exportSheetDefaultsAndToggles() {
        var view = openDocument({ summary: "# Notes", transcript: ["hello"], screenshots: 1 })
        view.showExportOptions = true
        var sheet = view.exportSheet
        tryCompare(sheet, "opened", true)
        // Brief summary: none; notes: on; transcript: available, off; your notes: none.
        compare(findByName(rowOf(sheet, 0), "notAvailableLabel").visible, true)
        compare(rowOf(sheet, 1).isOn, true)
        compare(rowOf(sheet, 2).available, true)
        compare(rowOf(sheet, 2).isOn, false)
        compare(findByName(rowOf(sheet, 3), "exportSwitch").visible, false)
        compare(findByName(rowOf(sheet, 4), "exportRowSubtitle").text, "1 screen capture taken")
        // A row's texts end before its switch or its "Not available".
        for (var i = 0; i < 6; ++i) {
            var row = rowOf(sheet, i)
            var trailing = findByName(row, row.available ? "exportSwitch" : "notAvailableLabel")
            for (var name of ["exportRowTitle", "exportRowSubtitle"]) {
                var text = findByName(row, name)
                verify(text.mapToItem(row, text.width, 0).x <= trailing.x, text.text + " runs under " + trailing.objectName)
                verify(text.width >= Math.min(text.implicitWidth, 120), text.text + " is squeezed")
            }
        }
        // A click on an unavailable row changes nothing; on an available one it flips.
        mouseClick(rowOf(sheet, 0))
        compare(rowOf(sheet, 0).isOn, false)
        mouseClick(rowOf(sheet, 2), 120, 20)
        compare(rowOf(sheet, 2).isOn, true)
        mouseClick(findByName(sheet, "markdownPill"))
        compare(findByName(sheet, "startExportButton").text, "Export as Markdown")
        // Cancel leaves no trace: the next presentation starts from the defaults and PDF.
        mouseClick(findByName(sheet, "cancelExportButton"))
        tryCompare(sheet, "opened", false)
        view.showExportOptions = true
        tryCompare(sheet, "opened", true)
        compare(rowOf(sheet, 2).isOn, false)
        compare(findByName(sheet, "startExportButton").text, "Export as PDF")
        mouseClick(findByName(sheet, "exportCloseButton"))
        tryCompare(sheet, "opened", false)
    }

    function test_exportFromTheSheet_data() {
        return [
            { tag: "markdown", pill: "markdownPill", file: "Q3-Q4- plan-.md", title: "Export as Markdown" },
            { tag: "pdf", pill: "pdfPill", file: "Q3-Q4- plan-.pdf", title: "Export as PDF" },
        ]
    }
    function test_exportFromTheSheet(data) {
        var view = openDocument({ title: "Q3/Q4: plan?", summary: "## Decisions\n\n- Ship it", briefSummary: "We ship.",
                                  transcript: ["first words"], screenshots: 2, visualWalk: true })
        view.showExportOptions = true
        var sheet = view.exportSheet
        tryCompare(sheet, "opened", true)
        mouseClick(rowOf(sheet, 2), 120, 20)          // the transcript too
        mouseClick(findByName(sheet, data.pill))
        var finished = signalSpyComponent.createObject(testCase, { target: sheet.exporter, signalName: "finished" })
        // The dialog opens in a folder of the test's own.
        sheet.saveDialog.currentFolder = "file://" + fixture.outputPath(data.tag)
        mouseClick(findByName(sheet, "startExportButton"))
        tryCompare(sheet, "opened", false)
        tryCompare(sheet.saveDialog, "visible", true, 5000)
        compare(sheet.saveDialog.title, data.title)
        verify(String(sheet.saveDialog.selectedFile).endsWith(data.tag === "pdf" ? "Q3-Q4- plan-.pdf" : "Q3-Q4- plan-.md"),
               sheet.saveDialog.selectedFile)
        var path = fixture.outputPath(data.tag + "/" + data.file)
        sheet.saveDialog.accept()
        finished.wait(120000)
        compare(finished.signalArguments[0][0], true, finished.signalArguments[0][1] + ": " + finished.signalArguments[0][2])
        verify(fixture.exists(path))
        var text = data.tag === "pdf" ? fixture.pdfText(path) : fixture.readText(path)
        verify(text.indexOf("Ship it") >= 0, text)
        verify(text.indexOf("first words") >= 0, text)
        if (data.tag === "pdf")
            verify(fixture.pdfImageCount(path) >= 2)      // the meeting's own screenshots are embedded
        else
            verify(text.indexOf("@@VWIMG") < 0)
    }

    // Through the sheet to the save dialog, in a folder of the test's own, as Markdown; returns
    // the sheet once the dialog shows.
    function exportAsMarkdownTo(view, folder) {
        view.showExportOptions = true
        var sheet = view.exportSheet
        tryCompare(sheet, "opened", true)
        mouseClick(findByName(sheet, "markdownPill"))
        sheet.saveDialog.currentFolder = "file://" + folder
        mouseClick(findByName(sheet, "startExportButton"))
        tryCompare(sheet, "opened", false)
        tryCompare(sheet.saveDialog, "visible", true, 5000)
        return sheet
    }

    // A name typed into the dialog's name field is the file written: a bare name inside the
    // dialog's folder (given the format's extension), a full path where it points.
    function test_exportToATypedName() {
        var view = openDocument({ title: "Roadmap review", summary: "## Decisions\n\n- Ship it" })
        var folder = fixture.outputPath("typed")
        var elsewhere = fixture.outputPath("elsewhere")
        verify(fixture.writeText(elsewhere + "/keep.txt", "a folder that is there"))
        var finished = signalSpyComponent.createObject(testCase, { target: view.exportSheet.exporter, signalName: "finished" })
        var names = [["Board #2 notes?", folder + "/Board #2 notes?.md"], [elsewhere + "/out.md", elsewhere + "/out.md"]]
        for (var i = 0; i < names.length; ++i) {
            var sheet = exportAsMarkdownTo(view, folder)
            var field = null
            tryVerify(() => { field = findByName(view.Window.contentItem, "fileNameTextField"); return field !== null })
            field.text = names[i][0]
            field.editingFinished()
            sheet.saveDialog.accept()
            tryCompare(finished, "count", i + 1, 60000)
            compare(finished.signalArguments[i][0], true, finished.signalArguments[i][2])
            compare(finished.signalArguments[i][1], names[i][1])
            verify(fixture.readText(names[i][1]).indexOf("Ship it") >= 0)
        }
    }

    // A title with "#", "%" and "?" names the whole file; a file already there is replaced
    // only after "Replace", and "Cancel" leaves it as it was.
    function test_exportAsksBeforeReplacing() {
        var view = openDocument({ title: "Notes #3: 50% done?", summary: "## Decisions\n\n- Ship it" })
        var folder = fixture.outputPath("replace")
        var path = folder + "/Notes #3- 50% done-.md"
        verify(fixture.writeText(path, "earlier file"))
        var finished = signalSpyComponent.createObject(testCase, { target: view.exportSheet.exporter, signalName: "finished" })
        for (var answer of ["cancel", "replace"]) {
            var sheet = exportAsMarkdownTo(view, folder)
            compare(fixture.localPath(sheet.saveDialog.selectedFile), path)
            sheet.saveDialog.accept()
            tryCompare(view.replaceDialog, "opened", true)
            compare(findByName(view.replaceDialog, "confirmTitle").text, "Replace \u201cNotes #3- 50% done-.md\u201d?")
            // "Replace" is drawn destructive: its label in red.
            const replace = findByName(view.replaceDialog, "confirmButton")
            compare(String(replace.contentItem.children[1].color), String(Theme.red))
            compare(fixture.readText(path), "earlier file")
            compare(finished.count, 0)
            if (answer === "cancel") {
                mouseClick(findByName(view.replaceDialog, "confirmCancel"))
                tryCompare(view.replaceDialog, "opened", false)
                compare(view.exportSheet.exporter.replaceFileName, "")
                compare(fixture.readText(path), "earlier file")
                compare(finished.count, 0)
            } else {
                mouseClick(findByName(view.replaceDialog, "confirmButton"))
                tryCompare(view.replaceDialog, "opened", false)
                finished.wait(60000)
                compare(finished.signalArguments[0][0], true, finished.signalArguments[0][2])
                compare(finished.signalArguments[0][1], path)
                verify(fixture.readText(path).indexOf("Ship it") >= 0)
            }
        }
        verify(!view.exportErrorAlert.opened)
    }

    // A write that fails shows the service's sentence over the document; "OK" clears it.
    function test_exportFailureIsShown() {
        var view = openDocument({ title: "Roadmap review", summary: "## Decisions\n\n- Ship it" })
        var folder = fixture.outputPath("failure")
        verify(fixture.makeFolder(folder + "/Roadmap review.md"))   // a folder holds the name
        var finished = signalSpyComponent.createObject(testCase, { target: view.exportSheet.exporter, signalName: "finished" })
        var sheet = exportAsMarkdownTo(view, folder)
        sheet.saveDialog.accept()
        tryCompare(view.replaceDialog, "opened", true)
        mouseClick(findByName(view.replaceDialog, "confirmButton"))
        finished.wait(60000)
        compare(finished.signalArguments[0][0], false)
        tryCompare(view.exportErrorAlert, "opened", true)
        var message = findByName(view.exportErrorAlert, "alertMessage").text
        verify(message.startsWith("Couldn't export the Markdown file to \u201cRoadmap review.md\u201d: "), message)
        compare(message, finished.signalArguments[0][2])
        mouseClick(findByName(view.exportErrorAlert, "alertOkButton"))
        tryCompare(view.exportErrorAlert, "opened", false)
        compare(view.exportSheet.exporter.errorMessage, "")
    }

    // The meeting is deleted while the save dialog is open: the export says so, writes nothing.
    function test_exportOfADeletedMeetingSaysSo() {
        var state = fixture.makeState([{ title: "Roadmap review", summary: "## Decisions\n\n- Ship it" }])
        var view = createTemporaryObject(viewComponent, testCase, { appState: state, meetingId: onlyId(state) })
        var folder = fixture.outputPath("deleted")
        var sheet = exportAsMarkdownTo(view, folder)
        state.deleteMeetingById(onlyId(state))
        compare(state.meetings.count, 0)
        sheet.saveDialog.accept()
        tryCompare(view.exportErrorAlert, "opened", true)
        compare(findByName(view.exportErrorAlert, "alertMessage").text,
                "Couldn't export the Markdown file to \u201cRoadmap review.md\u201d: the meeting was deleted")
        verify(!fixture.exists(folder + "/Roadmap review.md"))
        mouseClick(findByName(view.exportErrorAlert, "alertOkButton"))
        tryCompare(view.exportErrorAlert, "opened", false)
    }

    // By keyboard alone: Tab reaches the play button and then the scrubber, each drawn with the
    // focus frame; Return, Enter and Space play and pause, an arrow key moves the position.
    function test_playerByKeyboard() {
        var view = openDocument({ transcript: ["hello", "there"], audio: "wav" })
        var player = view.audioPlayer
        tryCompare(player, "hasAudio", true)
        tryVerify(function () { return player.duration > 0 }, 20000)
        verify(player.canPlay)
        var bar = findByName(view, "audioBar")
        var button = findByName(bar, "playPauseButton")
        var scrubber = findByName(bar, "scrubber")
        findByName(view, "largerTextButton").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(button.activeFocus)
        verify(findChild(button, "focusFrame").visible, "the play button's focus frame")
        for (var key of [Qt.Key_Return, Qt.Key_Space, Qt.Key_Enter, Qt.Key_Space]) {
            var wasPlaying = player.isPlaying
            keyClick(key)
            compare(player.isPlaying, !wasPlaying, "key " + key)
        }
        verify(!findChild(scrubber, "focusFrame").visible)
        keyClick(Qt.Key_Tab)
        verify(scrubber.activeFocus)
        verify(findChild(scrubber, "focusFrame").visible, "the scrubber's focus frame")
        verify(!findChild(button, "focusFrame").visible)
        var before = player.currentTime
        keyClick(Qt.Key_Right)
        verify(player.currentTime > before, "the position after Right: " + player.currentTime)
    }
}
