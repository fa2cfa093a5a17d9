import QtQuick
import QtTest
import Corvinta.Onboarding
import Corvinta.State
import Corvinta.Testing
import Corvinta.OnboardingTest

// The feature tour's steps over a real application state: the name rule, the use cases,
// the navigation, the profile written at the personalising step, and the endings.
TestCase {
    id: testCase
    name: "FeatureTour"
    width: 1000
    height: 900
    when: windowShown
    visible: true

    OnboardingFixture { id: fixture }
    // Every step's timings a few milliseconds; the timed continue still comes after "Continue"
    // shows. The tour's own timings for the panels whose reveal a test races.
    TourTimings {
        id: quickTimings
        nameFocusDelayMs: 5
        personalizingFirstTickMs: 5
        personalizingTickStepMs: 5
        personalizingContinueRevealMs: 5
        personalizingAutoContinueMs: 20
        recordingClockIntervalMs: 10
        transcriptionFirstRevealMs: 5
        transcriptionRevealStepMs: 10
        notesFirstRevealMs: 5
        notesRevealStepMs: 5
        visualWalkFirstRevealMs: 5
        visualWalkRevealStepMs: 5
        searchFirstRevealMs: 5
        searchRevealStepMs: 5
        chatRevealMs: [5, 10, 15, 20]
        greetingPopMs: 5
        greetingPopLengthMs: 5
        getStartedDelayMs: 5
    }
    TourTimings { id: tourTimings }
    // The timed continue long after "Continue" shows, so that a click comes first.
    TourTimings {
        id: waitingTimings
        personalizingFirstTickMs: 5
        personalizingTickStepMs: 5
        personalizingContinueRevealMs: 5
        personalizingAutoContinueMs: 600000
    }
    Component { id: tourComponent; FeatureWalkthroughView { width: 1000; height: 900 } }
    Component { id: recordingComponent; RecordingDemoPanel { width: 400; height: 240 } }
    Component { id: searchComponent; SearchExportDemoPanel { width: 500; height: 240 } }

    function init() { TestApp.releaseAll() }

    function makeTour(timings) {
        const state = TestApp.makeAppState(0)
        const view = createTemporaryObject(tourComponent, testCase,
                                           { appState: state, timings: timings === undefined ? quickTimings : timings })
        verify(view !== null)
        const tour = findChild(view, "tourState")
        let dismissed = { count: 0 }
        view.dismissRequested.connect(() => dismissed.count += 1)
        return { view: view, tour: tour, state: state, dismissed: dismissed }
    }
    function child(root, name) {
        const found = findChild(root, name)
        verify(found !== null, "no item " + name)
        return found
    }
    function panel(t) { return child(t.view, "stepPanel" + t.tour.idx) }
    function typeName(t, text) {
        const field = child(t.view, "nameField")
        tryCompare(field, "activeFocus", true)
        keySequence("ctrl+a")
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c === " " ? Qt.Key_Space : c)
    }
    // From step 0 to step 3 with a name and chosen use cases; step 2 moves on by itself.
    function walkToDemos(t, name, cases) {
        t.tour.userName = name
        t.tour.advance()
        compare(t.tour.idx, 1)
        for (const label of cases)
            mouseClick(child(t.view, "useCase-" + label))
        mouseClick(child(t.view, "nextButton"))
        compare(t.tour.idx, 2)
        tryCompare(t.tour, "idx", 3, 10000)
    }

    // The personalising step's "Continue", once it shows.
    function pressContinue(t) {
        const button = child(t.view, "continueButton")
        tryCompare(button, "visible", true, 5000)
        mouseClick(button)
    }

    function test_nameRule_data() {
        return [
            { tag: "empty", name: "", next: false, greeting: "You're all set." },
            { tag: "spaces", name: "   ", next: false, greeting: "You're all set." },
            { tag: "tab and no-break space", name: "\t\u00a0", next: false, greeting: "You're all set." },
            { tag: "letter", name: "A", next: true, greeting: "You're ready, A." },
            { tag: "surrounded", name: "  Ada \t", next: true, greeting: "You're ready, Ada." },
            // A line break is not trimmed.
            { tag: "line break", name: "\n", next: true, greeting: "You're ready, \n." },
        ]
    }
    function test_nameRule(data) {
        const t = makeTour()
        t.tour.userName = data.name
        compare(t.tour.nextEnabled, data.next)
        compare(child(t.view, "nextButton").enabled, data.next)
        compare(t.tour.greeting, data.greeting)
        t.tour.submitName()
        compare(t.tour.idx, data.next ? 1 : 0)
    }

    // Typed into the field: Return does nothing for a blank name, moves on otherwise.
    function test_returnInNameField() {
        const t = makeTour()
        typeName(t, "  ")
        keyClick(Qt.Key_Return)
        compare(t.tour.idx, 0)
        verify(!child(t.view, "nextButton").enabled)
        typeName(t, " Bo ")
        compare(t.tour.userName, " Bo ")
        verify(child(t.view, "nextButton").enabled)
        keyClick(Qt.Key_Return)
        compare(t.tour.idx, 1)
    }

    function test_stepChrome_data() {
        const rows = []
        for (let idx = 0; idx < 12; ++idx)
            rows.push({ tag: "step " + idx, idx: idx,
                        dot: idx <= 2 ? idx : idx - 1,
                        nav: idx !== 2, skip: idx >= 3 && idx <= 10, header: idx !== 2 && idx !== 11,
                        height: idx <= 1 ? 220 : idx === 2 ? 260 : idx === 11 ? 320 : 290 })
        return rows
    }
    // What the tour shows around each step's panel. The personalising step stays until its
    // "Continue": with a quick timed continue it could move on while the dots animate.
    function test_stepChrome(data) {
        const t = makeTour(waitingTimings)
        t.tour.userName = "Ada"
        while (t.tour.idx < data.idx) {
            if (t.tour.idx === 2)
                t.tour.continueFromPersonalizing()
            else
                t.tour.advance()
        }
        compare(t.tour.idx, data.idx)
        compare(t.tour.activeDot, data.dot)
        tryCompare(child(t.view, "dot" + data.dot), "width", 18)
        compare(child(t.view, "navRow").visible, data.nav)
        tryCompare(child(t.view, "skipTour"), "visible", data.skip)
        compare(child(t.view, "tourHeader").visible, data.header)
        compare(t.tour.demoHeight, data.height)
        if (data.nav)
            compare(child(t.view, "nextButton").visible, data.idx !== 11)
        verify(panel(t) !== null)
    }

    function test_back_data() {
        return [
            { tag: "from 1", from: 1, to: 0 },
            { tag: "from 3 skips personalising", from: 3, to: 1 },
            { tag: "from 4", from: 4, to: 3 },
            { tag: "from 11", from: 11, to: 10 },
        ]
    }
    function test_back(data) {
        const t = makeTour()
        t.tour.userName = "Ada"
        while (t.tour.idx < data.from) {
            if (t.tour.idx === 2)
                t.tour.continueFromPersonalizing()
            else
                t.tour.advance()
        }
        mouseClick(child(t.view, "backButton"))
        compare(t.tour.idx, data.to)
        compare(t.tour.userName, "Ada")
    }
    function test_backDisabledOnFirstStep() {
        const t = makeTour()
        verify(!child(t.view, "backButton").enabled)
        t.tour.back()
        compare(t.tour.idx, 0)
    }

    // The personalising step writes the name as typed and the use cases once each, in the
    // order of the chips; a chip chosen twice is not stored.
    function test_profileWritten_data() {
        return [
            { tag: "two in reverse", name: "  Ada ", clicks: ["Interviews", "Team Meetings"],
              stored: ["Team Meetings", "Interviews"] },
            { tag: "none", name: "Bo", clicks: [], stored: [] },
            { tag: "chosen and unchosen", name: "Bo", clicks: ["Client Calls", "1:1 Coaching", "Client Calls"],
              stored: ["1:1 Coaching"] },
            { tag: "all eight", name: "Cy", clicks: ["Conference Calls", "1:1 Coaching", "Strategy & Planning",
              "Research Sessions", "Lectures & Learning", "Interviews", "Client Calls", "Team Meetings"],
              stored: ["Team Meetings", "Client Calls", "Interviews", "Lectures & Learning", "Research Sessions",
                       "Strategy & Planning", "1:1 Coaching", "Conference Calls"] },
        ]
    }
    function test_profileWritten(data) {
        const t = makeTour()
        compare(fixture.profileFile(t.state), "")
        walkToDemos(t, data.name, data.clicks)
        compare(fixture.profileFile(t.state), JSON.stringify({ name: data.name, useCases: data.stored }))
    }

    // The profile is written the moment step 2 appears; going back and forth writes it again
    // with the new answers, and the checklist starts over.
    // (The step is left by its "Continue": with the timed continue of a few milliseconds, a busy
    // machine could move on before the step's chrome is read.)
    function test_personalisingAgainRewrites() {
        const t = makeTour(waitingTimings)
        t.tour.userName = "Ada"
        t.tour.advance()
        mouseClick(child(t.view, "useCase-Interviews"))
        mouseClick(child(t.view, "nextButton"))
        compare(t.tour.idx, 2)
        pressContinue(t)
        compare(t.tour.idx, 3)
        mouseClick(child(t.view, "backButton"))
        compare(t.tour.idx, 1)
        mouseClick(child(t.view, "useCase-Interviews"))
        mouseClick(child(t.view, "useCase-Client Calls"))
        mouseClick(child(t.view, "nextButton"))
        compare(t.tour.idx, 2)
        compare(fixture.profileFile(t.state), JSON.stringify({ name: "Ada", useCases: ["Client Calls"] }))
        compare(panel(t).ticked, 0)
        compare(child(t.view, "navRow").visible, false)
        tryCompare(child(t.view, "skipTour"), "visible", false)
        pressContinue(t)
        compare(t.tour.idx, 3)
    }

    // "Continue" moves the tour on once; the timed continue later does nothing more.
    function test_continueOnce() {
        const t = makeTour(waitingTimings)
        t.tour.userName = "Ada"
        t.tour.advance()
        t.tour.advance()
        const p = panel(t)
        const button = child(t.view, "continueButton")
        tryCompare(button, "visible", true, 5000)
        compare(p.ticked, 3)
        mouseClick(button)
        compare(t.tour.idx, 3)
        // The timed continue, when it comes after the click, does nothing more.
        p.continueOnce()
        compare(t.tour.idx, 3)
        t.tour.advance()
        compare(t.tour.idx, 4)
        // The panel is gone with its step, and its timer with it.
        tryVerify(() => findChild(t.view, "stepPanel2") === null, 5000, "the personalising panel is gone")
    }

    // A tour taken again starts empty and replaces the stored profile at step 2.
    function test_retakenTourReplacesProfile() {
        const t = makeTour()
        fixture.writeProfileFile(t.state, "{\"name\":\"Old\",\"useCases\":[\"Interviews\"]}")
        compare(t.tour.userName, "")
        compare(t.tour.selectedCases.length, 0)
        walkToDemos(t, "New", [])
        compare(fixture.profileFile(t.state), "{\"name\":\"New\",\"useCases\":[]}")
    }

    function test_skipEnds() {
        const t = makeTour()
        walkToDemos(t, "Ada", [])
        tryCompare(child(t.view, "skipTour"), "opacity", 1)
        mouseClick(child(t.view, "skipTour"))
        compare(t.dismissed.count, 1)
        compare(t.tour.idx, 3)
    }

    // The last step greets without the surrounding spaces; "Get Started" ends the tour a
    // moment after the click, and the forward path past the end does the same.
    function test_getStarted() {
        const t = makeTour()
        walkToDemos(t, "  Ada ", [])
        while (t.tour.idx < 11)
            mouseClick(child(t.view, "nextButton"))
        compare(child(t.view, "greeting").text, "You're ready, Ada.")
        compare(child(t.view, "nextButton").visible, false)
        mouseClick(child(t.view, "getStartedButton"))
        compare(t.dismissed.count, 0)
        tryCompare(t.dismissed, "count", 1)
        t.tour.advance()
        compare(t.dismissed.count, 2)
        compare(t.tour.idx, 11)
    }

    // Every demonstration plays its reveal to the end, and again from the start when its
    // step comes back.
    function test_demoReveals() {
        const t = makeTour()
        walkToDemos(t, "Ada", [])
        compare(t.tour.title, "Private by Design")
        t.tour.advance()
        t.tour.advance()
        compare(t.tour.title, "Word-Perfect Transcription")
        tryCompare(child(t.view, "transcriptionStatus"), "text", "Transcription complete")
        t.tour.advance()
        tryCompare(panel(t), "visibleCount", 7)
        t.tour.back()
        compare(panel(t).visibleCount, 0)
        compare(child(t.view, "transcriptionStatus").text, "Transcribing…")
        t.tour.advance()
        t.tour.advance()
        tryCompare(panel(t), "textLines", 5)
        t.tour.advance()
        t.tour.advance()
        tryCompare(panel(t), "phaseIndex", 3)
        t.tour.advance()
        tryCompare(child(t.view, "resultCount"), "text", "2 results")
    }

    function test_recordingClock() {
        const p = createTemporaryObject(recordingComponent, testCase, { timings: quickTimings })
        const shown = []
        p.secondsChanged.connect(() => shown.push(p.clockText))
        compare(p.clockText, "0:47")
        tryVerify(() => shown.length >= 13)
        compare(shown[0], "0:48")
        compare(shown[12], "1:00")
        p.seconds = 600
        compare(p.clockText, "10:00")
    }

    function test_searchCount_data() {
        return [
            { tag: "none", count: 0, text: "0 results" },
            { tag: "one", count: 1, text: "1 result" },
            { tag: "two", count: 2, text: "2 results" },
            { tag: "more than two", count: 3, text: "2 results" },
        ]
    }
    function test_searchCount(data) {
        const p = createTemporaryObject(searchComponent, testCase, { timings: tourTimings })
        p.resultCount = data.count
        compare(child(p, "resultCount").text, data.text)
    }
}
