import QtQuick
import QtTest
import Corvinta.Models

TestCase {
    id: testCase
    name: "ModelScreen"
    width: 800
    height: 700
    when: windowShown
    visible: true

    function record(status, progress, detail, error) {
        return { id: "auto", displayName: "Orbly Voice", type: 0, statusText: status,
                 downloadProgress: progress, formattedDownloadDetail: detail || "",
                 hasError: error !== undefined, errorMessage: error || "", sizeDescription: "~1.5 GB" }
    }

    Component { id: cardComponent; ModelCard { width: 600 } }
    Component {
        id: managerComponent
        QtObject {
            property var transcriptionModel
            property var summarizationModel
            property string lastError: ""
            property bool allModelsReady: false
            property int speechLoads: 0
            property int allLoads: 0
            function loadTranscriptionModel() { speechLoads++ }
            function loadSummarizationModel() {}
            function loadAllModels() { allLoads++ }
            function clearLastError() { lastError = "" }
        }
    }
    Component { id: screenComponent; ModelManagementView { width: 800; height: 700 } }

    function test_cardForEachStatus_data() {
        return [
            { tag: "notDownloaded", status: "Not Downloaded", button: true, progress: false, check: false, dashed: true },
            { tag: "downloading", status: "Downloading", button: false, progress: true, check: false, dashed: true },
            { tag: "ready", status: "Ready", button: false, progress: false, check: true, dashed: false },
            { tag: "error", status: "Error", button: true, progress: false, check: false, dashed: true },
        ]
    }
    function test_cardForEachStatus(data) {
        var card = createTemporaryObject(cardComponent, testCase,
            { model: record(data.status, 0.5, "", data.status === "Error" ? "No network" : undefined) })
        compare(findChild(card, "downloadButton").visible, data.button)
        compare(findChild(card, "progressIndicator").visible, data.progress)
        compare(findChild(card, "checkMark").visible, data.check)
        compare(findChild(card, "dashedOutline").visible, data.dashed)
        compare(findChild(card, "errorText").visible, data.status === "Error")
        if (data.status === "Error")
            compare(findChild(card, "errorText").text, "No network")
    }

    function test_percentageTruncates_data() {
        return [ { tag: "0.999", value: 0.999, text: "99%" }, { tag: "0", value: 0, text: "0%" },
                 { tag: "0.425", value: 0.425, text: "42%" }, { tag: "1", value: 1.0, text: "100%" } ]
    }
    function test_percentageTruncates(data) {
        var card = createTemporaryObject(cardComponent, testCase, { model: record("Downloading", data.value, "") })
        compare(findChild(card, "percentText").text, data.text)
        compare(findChild(card, "downloadDetail").visible, false)
        card.model = record("Downloading", data.value, "1.2 MB / 2.50 GB")
        compare(findChild(card, "downloadDetail").visible, true)
    }

    function test_downloadAllAndBanner() {
        var manager = createTemporaryObject(managerComponent, testCase,
            { transcriptionModel: record("Ready", 1), summarizationModel: record("Ready", 1) })
        var screen = createTemporaryObject(screenComponent, testCase, { modelManager: manager })
        // Speech and text ready, vision not: the button stays.
        verify(findChild(screen, "downloadAll").visible)
        manager.allModelsReady = true
        verify(!findChild(screen, "downloadAll").visible)

        verify(!findChild(screen, "errorBanner").visible)
        manager.lastError = "Vision model: No network"
        verify(findChild(screen, "errorBanner").visible)
        mouseClick(findChild(screen, "dismissError"))
        compare(manager.lastError, "")
        verify(!findChild(screen, "errorBanner").visible)
    }

    function test_downloadButtonStartsTheLoad() {
        var manager = createTemporaryObject(managerComponent, testCase,
            { transcriptionModel: record("Error", 0.3, "", "Failed"), summarizationModel: record("Ready", 1) })
        var screen = createTemporaryObject(screenComponent, testCase, { modelManager: manager })
        var card = findChild(screen, "speechCard")
        findChild(card, "downloadButton").clicked()
        compare(manager.speechLoads, 1)
    }
}
