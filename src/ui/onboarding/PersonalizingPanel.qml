pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Onboarding
import QtQuick.Layouts
import Corvinta.Design

// Step 2: saves the profile (the name as typed, the chosen use cases) the moment it appears,
// ticks its three checklist rows, offers "Continue" and moves the tour on by itself a while
// after the last tick (1.8 s by default) — once, whichever comes first.
//   PersonalizingPanel { tour: tourState; timings: tourTimings }
Item {
    id: panel
    required property FeatureTour tour
    required property TourTimings timings
    readonly property list<string> items: ["Saving your name…", "Noting your preferences…", "Preparing your workspace…"]
    property bool showContinue: false
    property bool didAdvance: false
    // Rows ticked so far, from the top.
    property int ticked: 0
    readonly property bool allTicked: ticked >= items.length

    function continueOnce() {
        if (didAdvance)
            return
        didAdvance = true
        tour.continueFromPersonalizing()
    }
    function tick() {
        ticked += 1
        if (allTicked) {
            revealTimer.start()
            continueTimer.start()
        } else {
            tickTimer.interval = timings.personalizingTickStepMs
            tickTimer.start()
        }
    }
    Component.onCompleted: {
        tour.saveProfile(tour.userName, tour.selectedCases)
        tickTimer.start()
    }
    Timer { id: tickTimer; interval: panel.timings.personalizingFirstTickMs; onTriggered: panel.tick() }
    Timer { id: revealTimer; interval: panel.timings.personalizingContinueRevealMs; onTriggered: panel.showContinue = true }
    Timer { id: continueTimer; interval: panel.timings.personalizingAutoContinueMs; onTriggered: panel.continueOnce() }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        TourOrb {
            Layout.alignment: Qt.AlignHCenter
            size: 80
            coreSize: 58
            glowScale: 1.4
            SpinnerArc {
                anchors.centerIn: parent
                width: 72; height: 72
                visible: !panel.allTicked
                lineWidth: 3
                trimFrom: 0.1; trimTo: 0.82
                periodMs: 1100
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: "checkmark"
                pointSize: 15
                font.weight: Font.Bold
                color: "white"
                opacity: panel.allTicked ? 1 : 0
                scale: panel.allTicked ? 1 : 0.4
                Behavior on opacity { NumberAnimation { duration: 250 } }
                Behavior on scale { NumberAnimation { duration: 250 } }
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Personalising your Orbly experience…"
            textFormat: Text.PlainText
            font.pointSize: 10.5
            font.weight: Font.Medium
            color: OnboardingPalette.white(0.65)
        }
        Column {
            Layout.alignment: Qt.AlignHCenter
            spacing: 9
            Repeater {
                model: panel.items
                delegate: Row {
                    id: checkRow
                    required property int index
                    required property string modelData
                    readonly property bool done: index < panel.ticked
                    objectName: "checkRow" + index
                    spacing: 10
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: checkRow.done ? "checkmark.circle.fill" : "circle"
                        pointSize: 11
                        color: checkRow.done ? OnboardingPalette.checkGreen : OnboardingPalette.white(0.25)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: checkRow.modelData
                        textFormat: Text.PlainText
                        font.pointSize: 9.5
                        color: OnboardingPalette.white(checkRow.done ? 0.72 : 0.38)
                    }
                }
            }
        }
        ChipButton {
            objectName: "continueButton"
            Layout.alignment: Qt.AlignHCenter
            visible: opacity > 0
            opacity: panel.showContinue ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
            text: "Continue"
            fontSize: 10
            leftPadding: 20
            rightPadding: 20
            topPadding: 9
            bottomPadding: 9
            radius: 10
            fill: OnboardingPalette.white(0.1)
            onClicked: panel.continueOnce()
        }
    }
}
