import QtQuick
import QtQuick.Controls
import QtTest
import Corvinta.Design
import Corvinta.State
import Corvinta.Settings
import Corvinta.SettingsTest

// The settings sheet over a real application state on a temporary data folder, with the
// update service answered by a local HTTP server.
Item {
    id: window
    width: 1000
    height: 900

    SettingsFixture { id: fixture }

    Component {
        id: sheetComponent
        ModalSheet {
            id: sheet
            required property AppState state
            property alias view: view
            presented: true
            SettingsView {
                id: view
                anchors.fill: parent
                appState: sheet.state
            }
        }
    }

    TestCase {
        id: test
        name: "SettingsView"
        when: windowShown

        function open(meetings, profile, transferTimeoutMs) {
            const state = fixture.makeState(meetings || [], profile || "", transferTimeoutMs || 0)
            const sheet = createTemporaryObject(sheetComponent, window, { state: state })
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function item(sheet, name) {
            const found = findChild(sheet.contentItem, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function textOf(sheet, name) { return item(sheet, name).text }
        function clickItem(target) {
            verify(target.visible, "not visible: " + target.objectName)
            mouseClick(target)
        }
        // The dialogs are sheets of their own, above the settings sheet.
        function dialog(sheet, name) {
            const found = findChild(sheet.view, name)
            verify(found !== null, "no dialog " + name)
            return found
        }
        function scrollTo(sheet, target) {
            const scroll = item(sheet, "settingsScroll")
            const flick = scroll.contentItem
            const y = target.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(y - 40, flick.contentHeight - flick.height))
            wait(0)
        }
        function meetingRows(sheet) {
            const list = item(sheet, "storageList")
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                rows.push(list.itemAtIndex(i))
            }
            return rows
        }

        function test_freshInstallation() {
            const sheet = open()
            compare(textOf(sheet, "updateStatusLine"), "Tap to check for updates")
            compare(textOf(sheet, "currentVersionLabel"), "v" + sheet.state.updateService.currentVersion)
            compare(item(sheet, "updateOfferRow").visible, false)
            compare(item(sheet, "notesReadyRowSwitch").checked, true)
            compare(item(sheet, "meetingEndedRowSwitch").checked, true)
            compare(item(sheet, "silenceThresholdRow").visible, true)
            compare(item(sheet, "silenceThresholdMenu").displayText, "1 min")
            compare(textOf(sheet, "profileName"), "No name set")
            compare(item(sheet, "profileName").color.toString(), (Theme.labelSecondary).toString())
            compare(item(sheet, "useCasesRow").visible, false)
            compare(textOf(sheet, "meetingsChipValue"), "0")
            compare(textOf(sheet, "durationChipValue"), "0m")
            compare(textOf(sheet, "storageChipValue"), "0 bytes")
            compare(item(sheet, "emptyStorage").visible, true)
            compare(item(sheet, "clearAllButton").visible, false)
            compare(item(sheet, "deleteSelectedButton").visible, false)
        }

        function test_updateCheck_data() {
            const offer = "https://downloads.example.test/Corvinta-2.0.0.tar.gz"
            function reply(latest, available, url, notes, mandatory) {
                return JSON.stringify({ latest: latest, min_supported: "0.1.0", download_url: url,
                                        release_notes: notes, update_available: available, mandatory: mandatory })
            }
            return [
                { tag: "newer", status: 200, body: reply("2.0.0", true, offer, "Faster notes.\nNew <b>export</b>.", false),
                  line: "A new version is available", offerTitle: "Version 2.0.0 is available",
                  notes: "Faster notes.\nNew <b>export</b>.", opens: offer },
                { tag: "mandatory", status: 200, body: reply("3.0.0", true, offer, "", true),
                  line: "A new version is available", offerTitle: "Version 3.0.0 is available", notes: "", opens: offer },
                { tag: "same", status: 200, body: reply("0.1.0", false, "", "", false),
                  line: "You're on the latest version (0.1.0)", offerTitle: "" },
                { tag: "plainHttpOffer", status: 200, body: reply("2.0.0", true, "http://downloads.example.test/c", "", false),
                  line: "You're on the latest version (2.0.0)", offerTitle: "" },
                { tag: "malformed", status: 200, body: "{\"latest\": 2}",
                  line: "Couldn't reach the update server.", offerTitle: "" },
                { tag: "serverError", status: 500, body: "oops", line: "Update server returned an error.", offerTitle: "" }
            ]
        }

        function test_updateCheck(data) {
            const sheet = open()
            const target = "/v1/version?current=" + sheet.state.updateService.currentVersion
            fixture.setRoute(target, data.status, data.body, true)
            const button = item(sheet, "checkForUpdatesButton")
            clickItem(button)
            // While the reply is held the check shows its progress and cannot be started again.
            tryCompare(fixture, "requestCount", 1)
            compare(fixture.requestTarget(0), target)
            compare(button.enabled, false)
            compare(item(sheet, "checkingIndicator").visible, true)
            compare(textOf(sheet, "updateStatusLine"), "Checking…")
            fixture.releaseHeld()
            tryCompare(button, "enabled", true)
            compare(textOf(sheet, "updateStatusLine"), data.line)
            const offerRow = item(sheet, "updateOfferRow")
            compare(offerRow.visible, data.offerTitle.length > 0)
            if (data.offerTitle.length === 0)
                return
            compare(textOf(sheet, "updateOfferTitle"), data.offerTitle)
            compare(item(sheet, "updateReleaseNotes").visible, data.notes.length > 0)
            compare(textOf(sheet, "updateReleaseNotes"), data.notes)
            compare(item(sheet, "updateReleaseNotes").textFormat, Text.PlainText)
            clickItem(item(sheet, "downloadButton"))
            compare(fixture.openedUrls, [data.opens])
        }

        // A server that takes the request and never answers: the check ends at the request's
        // limit with the unreachable sentence, drops the offer an earlier check showed, keeps
        // the time of the last reply and may be started again.
        function test_updateCheckOfASilentServer() {
            const sheet = open([], "", 300)
            const service = sheet.state.updateService
            const target = "/v1/version?current=" + service.currentVersion
            fixture.setRoute(target, 200, JSON.stringify({ latest: "2.0.0", min_supported: "0.1.0",
                download_url: "https://downloads.example.test/c", release_notes: "", update_available: true,
                mandatory: false }))
            const button = item(sheet, "checkForUpdatesButton")
            clickItem(button)
            tryCompare(item(sheet, "updateOfferRow"), "visible", true)
            const answeredAt = service.lastCheckedAt

            fixture.setRoute(target, 200, "", false, true)
            clickItem(button)
            tryCompare(fixture, "requestCount", 2)
            tryCompare(item(sheet, "updateStatusLine"), "text", "Couldn't reach the update server.")
            compare(item(sheet, "updateOfferRow").visible, false)
            compare(item(sheet, "checkingIndicator").visible, false)
            compare(button.enabled, true)
            compare(service.lastCheckedAt, answeredAt)
        }

        function test_notificationSettings() {
            const sheet = open()
            clickItem(item(sheet, "meetingEndedRowSwitch"))
            compare(fixture.setting("notif.silenceEnabled"), false)
            compare(item(sheet, "silenceThresholdRow").visible, false)
            clickItem(item(sheet, "notesReadyRowSwitch"))
            compare(fixture.setting("notif.notesReady"), false)

            clickItem(item(sheet, "meetingEndedRowSwitch"))
            const menu = item(sheet, "silenceThresholdMenu")
            tryCompare(menu, "visible", true)
            clickItem(menu)
            tryCompare(menu.popup, "opened", true)
            const choice = menu.popup.contentItem.itemAtIndex(3)
            compare(choice.text, "5 min")
            mouseClick(choice)
            compare(fixture.setting("notif.silenceMinutes"), 5)
            clickItem(item(sheet, "meetingEndedRowSwitch"))
            clickItem(item(sheet, "meetingEndedRowSwitch"))
            tryCompare(menu, "displayText", "5 min")
        }

        // A stored threshold out of range shows as the minutes the reminder really waits for.
        function test_storedThresholdShowsAsUsed_data() {
            return [
                { tag: "zero", stored: 0, shown: "1 min" },
                { tag: "negative", stored: -3, shown: "1 min" },
                { tag: "inMenu", stored: 3, shown: "3 min" },
                { tag: "notInMenu", stored: 4, shown: "4 min" },
                { tag: "pastADay", stored: 99999, shown: "1440 min" },
            ]
        }
        function test_storedThresholdShowsAsUsed(data) {
            const sheet = open()
            fixture.setSetting("notif.silenceMinutes", data.stored)
            const menu = item(sheet, "silenceThresholdMenu")
            tryCompare(menu, "displayText", data.shown)
            compare(fixture.setting("notif.silenceMinutes"), data.stored)
        }

        function test_profile_data() {
            return [
                { tag: "nameAndUseCases", profile: "{\"name\":\"Ana Ruiz\",\"useCases\":[\"Standups\",\"<i>Interviews</i>\"]}",
                  name: "Ana Ruiz", named: true, useCases: true },
                { tag: "spacesOnly", profile: "{\"name\":\"   \",\"useCases\":[]}", name: "   ", named: true, useCases: false },
                { tag: "missingUseCases", profile: "{\"name\":\"Ana\"}", name: "No name set", named: false, useCases: false }
            ]
        }

        function test_profile(data) {
            const sheet = open([], data.profile)
            compare(textOf(sheet, "profileName"), data.name)
            compare(item(sheet, "profileName").color.toString(), (data.named ? Theme.labelPrimary : Theme.labelSecondary).toString())
            compare(item(sheet, "useCasesRow").visible, data.useCases)
        }

        function test_retakeTour() {
            const sheet = open()
            sheet.state.settings.setValue(SettingsKeys.onboardingCompleted, true)
            const retake = item(sheet, "retakeTourButton")
            scrollTo(sheet, retake)
            clickItem(retake)
            const confirm = dialog(sheet, "retakeTourDialog")
            tryCompare(confirm, "opened", true)
            compare(findChild(confirm.contentItem, "confirmTitle").text, "Retake the onboarding tour?")
            mouseClick(findChild(confirm.contentItem, "confirmCancel"))
            tryCompare(confirm, "opened", false)
            compare(fixture.setting(SettingsKeys.onboardingCompleted), true)
            compare(sheet.opened, true)

            clickItem(retake)
            tryCompare(confirm, "opened", true)
            mouseClick(findChild(confirm.contentItem, "confirmButton"))
            tryCompare(sheet, "opened", false)
            compare(fixture.setting(SettingsKeys.onboardingCompleted), false)
        }

        // Retaking the tour replaces the stored profile: the question says so when there is one.
        function test_retakeTourWarnsOfProfile_data() {
            return [
                { tag: "noProfile", profile: "", warns: false },
                { tag: "named", profile: "{\"name\":\"Ana\",\"useCases\":[]}", warns: true },
                { tag: "useCasesOnly", profile: "{\"name\":\"\",\"useCases\":[\"Interviews\"]}", warns: true }
            ]
        }
        function test_retakeTourWarnsOfProfile(data) {
            const sheet = open([], data.profile)
            const retake = item(sheet, "retakeTourButton")
            scrollTo(sheet, retake)
            clickItem(retake)
            const confirm = dialog(sheet, "retakeTourDialog")
            tryCompare(confirm, "opened", true)
            const message = findChild(confirm.contentItem, "confirmMessage").text
            verify(message.startsWith("The feature walkthrough will start again when Settings closes."))
            compare(message.indexOf("Your saved name and use cases will be replaced") >= 0, data.warns)
            mouseClick(findChild(confirm.contentItem, "confirmCancel"))
            tryCompare(confirm, "opened", false)
        }

        function library() {
            return [
                { title: "Standup", daysAgo: 1, durationSeconds: 600, audioBytes: 5000,
                  summary: "# Notes\n- Ship the <b>beta</b>\n\nBudget approved." },
                { title: "Planning", daysAgo: 2, durationSeconds: 4000, audioBytes: 200,
                  transcript: ["We start", "with the roadmap"] },
                { title: "Retro", daysAgo: 3, durationSeconds: 600 }
            ]
        }

        function test_storageFigures() {
            const sheet = open(library())
            compare(textOf(sheet, "meetingsChipValue"), "3")
            compare(textOf(sheet, "durationChipValue"), "1h 26m")
            compare(textOf(sheet, "storageChipValue"), "5 KB")
            const rows = meetingRows(sheet)
            compare(rows.map(r => r.title), ["Standup", "Planning", "Retro"])
            compare(findChild(rows[2], "metaSize").visible, false)
            compare(findChild(rows[1], "metaSize").text, "200 bytes")
        }

        function test_deleteSelected() {
            const sheet = open(library())
            let rows = meetingRows(sheet)
            scrollTo(sheet, rows[0])
            mouseClick(findChild(rows[0], "tickBox"))
            mouseClick(findChild(rows[2], "tickBox"))
            const button = item(sheet, "deleteSelectedButton")
            tryCompare(button, "visible", true)
            compare(button.text, "Delete 2")
            clickItem(button)
            const confirm = dialog(sheet, "deleteSelectedDialog")
            tryCompare(confirm, "opened", true)
            compare(findChild(confirm.contentItem, "confirmTitle").text, "Delete 2 meetings?")
            mouseClick(findChild(confirm.contentItem, "confirmButton"))
            tryCompare(confirm, "opened", false)
            compare(meetingRows(sheet).map(r => r.title), ["Planning"])
            compare(fixture.meetingFileCount(), 1)
            compare(button.visible, false)
            compare(textOf(sheet, "meetingsChipValue"), "1")
        }

        function test_clearAll() {
            const sheet = open([{ title: "Only one", daysAgo: 0, durationSeconds: 30 }])
            const clearAll = item(sheet, "clearAllButton")
            scrollTo(sheet, clearAll)
            clickItem(clearAll)
            const confirm = dialog(sheet, "deleteAllDialog")
            tryCompare(confirm, "opened", true)
            compare(findChild(confirm.contentItem, "confirmTitle").text, "Delete all 1 meetings?")
            mouseClick(findChild(confirm.contentItem, "confirmButton"))
            tryCompare(confirm, "opened", false)
            compare(item(sheet, "emptyStorage").visible, true)
            compare(clearAll.visible, false)
            compare(fixture.meetingFileCount(), 0)
        }

        function test_deletePreview_data() {
            return [
                { tag: "summary", row: 0, label: "Summary", snippet: "- Ship the <b>beta</b> Budget approved." },
                { tag: "transcript", row: 1, label: "Transcript", snippet: "We start with the roadmap" },
                { tag: "nothing", row: 2, label: "", snippet: "" }
            ]
        }

        function test_deletePreview(data) {
            const sheet = open(library())
            const rows = meetingRows(sheet)
            const row = rows[data.row]
            scrollTo(sheet, row)
            const control = findChild(row, "deleteControl")
            compare(control.visible, false)
            mouseMove(row, row.width / 2, row.height / 2)
            tryCompare(control, "opacity", 1)
            mouseClick(control)
            const preview = dialog(sheet, "deletePreviewSheet")
            tryCompare(preview, "opened", true)
            compare(findChild(preview.contentItem, "previewTitle").text, row.title)
            compare(findChild(preview.contentItem, "noSnippet").visible, data.snippet.length === 0)
            if (data.snippet.length > 0) {
                compare(findChild(preview.contentItem, "snippetLabel").text, data.label)
                compare(findChild(preview.contentItem, "snippetText").text, data.snippet)
                compare(findChild(preview.contentItem, "snippetText").textFormat, Text.PlainText)
            }
            // Cancel keeps the meeting; Delete Meeting removes it and closes the preview.
            mouseClick(findChild(preview.contentItem, "previewCancel"))
            tryCompare(preview, "opened", false)
            compare(fixture.meetingFileCount(), 3)
            mouseMove(row, row.width / 2, row.height / 2 + 1)
            tryCompare(control, "opacity", 1)
            mouseClick(control)
            tryCompare(preview, "opened", true)
            mouseClick(findChild(preview.contentItem, "previewDelete"))
            tryCompare(preview, "opened", false)
            compare(fixture.meetingFileCount(), 2)
            compare(textOf(sheet, "meetingsChipValue"), "2")
        }

        function test_doneClosesTheSheet() {
            const sheet = open()
            clickItem(item(sheet, "doneButton"))
            tryCompare(sheet, "opened", false)
        }
    }
}
