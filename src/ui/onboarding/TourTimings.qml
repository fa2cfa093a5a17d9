import QtQuick

// The pace of the feature tour's steps, in milliseconds: when each panel shows its parts,
// ticks, moves on or ends. The defaults are the tour's own; the tour view hands one set to
// every panel it makes.
//   FeatureWalkthroughView { timings: TourTimings { personalizingAutoContinueMs: 900 } }
QtObject {
    // Step 0: the name field takes the focus this long after the panel appears.
    property int nameFocusDelayMs: 450
    // Step 2: the first row's tick and the gap to each next one; after the last tick, when
    // "Continue" shows and when the tour moves on by itself.
    property int personalizingFirstTickMs: 400
    property int personalizingTickStepMs: 550
    property int personalizingContinueRevealMs: 450
    property int personalizingAutoContinueMs: 1800
    // Step 4: one second of the mock recording's clock.
    property int recordingClockIntervalMs: 1000
    // Steps 5, 6, 7 and 10: the first line (or search result) and the gap to each next one.
    property int transcriptionFirstRevealMs: 200
    property int transcriptionRevealStepMs: 650
    property int notesFirstRevealMs: 100
    property int notesRevealStepMs: 180
    property int visualWalkFirstRevealMs: 350
    property int visualWalkRevealStepMs: 150
    property int searchFirstRevealMs: 350
    property int searchRevealStepMs: 280
    // Step 9: when each chat message arrives, counted from the panel's appearance.
    property list<int> chatRevealMs: [150, 650, 1400, 1950]
    // Step 11: the greeting's pop (when it starts and how long it lasts), and the end of the
    // tour after "Get Started", once the orb has popped.
    property int greetingPopMs: 150
    property int greetingPopLengthMs: 380
    property int getStartedDelayMs: 220
}
