import QtQuick
import QtTest
import Corvinta.Models
import Corvinta.State
import Corvinta.Testing

TestCase {
    id: testCase
    name: "ModelScreen"
    width: 800
    height: 700
    when: windowShown
    visible: true

    Component { id: screenComponent; ModelManagementView { width: 800; height: 700 } }

    // What the previous test made goes once its screens are gone.
    function init() { TestApp.releaseAll() }

    function makeScreen() {
        const state = TestApp.makeAppState()
        const screen = createTemporaryObject(screenComponent, testCase, { appState: state })
        verify(screen !== null)
        return { state: state, screen: screen, card: findChild(screen, "speechCard") }
    }

    function test_cardForEachStatus_data() {
        return [
            { tag: "not downloaded", status: ModelKinds.NotDownloaded, button: true, progress: false, check: false, dashed: true, symbol: "waveform" },
            { tag: "downloading", status: ModelKinds.Downloading, button: false, progress: true, check: false, dashed: true, symbol: "waveform" },
            { tag: "ready", status: ModelKinds.Ready, button: false, progress: false, check: true, dashed: false, symbol: "waveform" },
            { tag: "error", status: ModelKinds.Error, button: true, progress: false, check: false, dashed: true, symbol: "waveform" },
        ]
    }
    function test_cardForEachStatus(data) {
        const m = makeScreen()
        TestApp.setSpeechModel(m.state, data.status, 0.5, 0, 0, data.status === ModelKinds.Error ? "No network" : "")
        compare(findChild(m.card, "downloadButton").visible, data.button)
        compare(findChild(m.card, "progressIndicator").visible, data.progress)
        tryCompare(findChild(m.card, "checkMark"), "visible", data.check)
        tryCompare(findChild(m.card, "dashedOutline"), "visible", data.dashed)
        compare(findChild(m.card, "errorText").visible, data.status === ModelKinds.Error)
        compare(findChild(m.card, "typeSymbol").name, data.symbol)
        if (data.status === ModelKinds.Error)
            compare(findChild(m.card, "errorText").text, "No network")
    }

    function test_textModelCardShowsItsSymbol() {
        const m = makeScreen()
        compare(findChild(findChild(m.screen, "textCard"), "typeSymbol").name, "text.alignleft")
        compare(findChild(m.screen, "headerSymbol").name, "cpu")
    }

    function test_percentageTruncates_data() {
        return [ { tag: "0.999", value: 0.999, text: "99%" }, { tag: "0", value: 0, text: "0%" },
                 { tag: "0.425", value: 0.425, text: "42%" }, { tag: "1", value: 1.0, text: "100%" } ]
    }
    function test_percentageTruncates(data) {
        const m = makeScreen()
        TestApp.setSpeechModel(m.state, ModelKinds.Downloading, data.value)
        compare(findChild(m.card, "percentText").text, data.text)
        // Before the first byte there is no second line.
        compare(findChild(m.card, "downloadDetail").visible, false)
        TestApp.setSpeechModel(m.state, ModelKinds.Downloading, data.value, 1200000, 2500000000)
        compare(findChild(m.card, "downloadDetail").visible, true)
    }

    function test_hoverGrowsOnlyACardToFetch_data() {
        return [ { tag: "not downloaded", status: ModelKinds.NotDownloaded, scale: 1.012 },
                 { tag: "ready", status: ModelKinds.Ready, scale: 1.0 },
                 { tag: "error", status: ModelKinds.Error, scale: 1.0 } ]
    }
    function test_hoverGrowsOnlyACardToFetch(data) {
        const m = makeScreen()
        TestApp.setSpeechModel(m.state, data.status, 0, 0, 0, data.status === ModelKinds.Error ? "x" : "")
        mouseMove(m.card, 20, 20)
        tryCompare(m.card, "isHovered", true)
        tryVerify(() => Math.abs(m.card.scale - data.scale) < 0.0005)
    }

    function test_downloadAllFollowsEveryModel() {
        const m = makeScreen()
        TestApp.setModelsReady(m.state, true)
        verify(!findChild(m.screen, "downloadAll").visible)
        // Speech and text ready, vision not: the button stays.
        TestApp.setModelsReady(m.state, false)
        TestApp.setSpeechModel(m.state, ModelKinds.Ready, 1)
        verify(findChild(m.screen, "downloadAll").visible)
    }

    function test_errorBannerIsPlainAndDismisses() {
        const m = makeScreen()
        verify(!findChild(m.screen, "errorBanner").visible)
        TestApp.setSpeechModel(m.state, ModelKinds.Error, 0, 0, 0, "<b>Refused</b> by 127.0.0.1")
        const banner = findChild(m.screen, "errorBanner")
        verify(banner.visible)
        compare(findChild(m.screen, "errorBannerText").textFormat, Text.PlainText)
        mouseClick(findChild(m.screen, "dismissError"))
        compare(m.state.modelManager.lastError, "")
        verify(!banner.visible)
        // The card keeps its error.
        verify(findChild(m.card, "errorText").visible)
    }

    function test_downloadButtonStartsTheLoad() {
        const m = makeScreen()
        TestApp.setSpeechModel(m.state, ModelKinds.Error, 0.3, 0, 0, "Failed")
        mouseClick(findChild(m.card, "downloadButton"))
        // The real load runs against a closed port: it fails with its own message.
        tryVerify(() => m.state.modelManager.transcriptionModel.status === ModelKinds.Error
                         && m.state.modelManager.transcriptionModel.errorMessage !== "Failed", 20000)
    }
}
