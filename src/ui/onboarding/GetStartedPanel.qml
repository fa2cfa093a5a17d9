pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// Step 11: greets the user by name and ends the tour with "Get Started" (a moment after the
// click, once the orb has popped: timings.getStartedDelayMs).
//   GetStartedPanel { greeting: tourState.greeting; timings: tourTimings; onStartRequested: tourState.finish() }
Item {
    id: panel
    required property string greeting
    required property TourTimings timings
    signal startRequested()
    property bool appeared: false
    property bool bounced: false

    Component.onCompleted: {
        appeared = true
        bounceTimer.start()
    }
    // The greeting pop: up a moment after the panel appears, back a little later.
    Timer { id: bounceTimer; interval: panel.timings.greetingPopMs; onTriggered: { panel.bounced = true; unbounceTimer.start() } }
    Timer { id: unbounceTimer; interval: panel.timings.greetingPopLengthMs; onTriggered: panel.bounced = false }
    Timer { id: startTimer; interval: panel.timings.getStartedDelayMs; onTriggered: panel.startRequested() }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 22
        TourOrb {
            Layout.alignment: Qt.AlignHCenter
            size: 120
            coreSize: 80
            glowScale: 1.55
            glowTo: 0.76
            periodMs: 2600
            bounced: panel.bounced
            SymbolIcon {
                anchors.centerIn: parent
                name: "checkmark"
                pointSize: 22
                font.weight: Font.Bold
                color: "white"
                opacity: panel.appeared ? 1 : 0
                scale: panel.appeared ? 1 : 0.4
                Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 300 } NumberAnimation { duration: Motion.springDuration(0.36, 0.7); easing: Motion.spring(0.36, 0.7) } } }
                Behavior on scale { SequentialAnimation { PauseAnimation { duration: 300 } NumberAnimation { duration: Motion.springDuration(0.36, 0.7); easing: Motion.spring(0.36, 0.7) } } }
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 7
            Text {
                objectName: "greeting"
                Layout.alignment: Qt.AlignHCenter
                text: panel.greeting
                textFormat: Text.PlainText
                font.pointSize: 16.5
                font.weight: Font.Bold
                color: "white"
                opacity: panel.appeared ? 1 : 0
                Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 450 } NumberAnimation { duration: 400; easing.type: Easing.OutQuad } } }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Your intelligent meeting companion is ready."
                textFormat: Text.PlainText
                font.pointSize: 10
                color: OnboardingPalette.white(0.5)
                opacity: panel.appeared ? 1 : 0
                Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 550 } NumberAnimation { duration: 400; easing.type: Easing.OutQuad } } }
            }
        }
        OrblyButton {
            objectName: "getStartedButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Get Started"
            trailingSymbol: "arrow.right"
            leftPadding: 28
            rightPadding: 28
            topPadding: 13
            bottomPadding: 13
            scale: panel.bounced ? 0.96 : 1
            opacity: panel.appeared ? 1 : 0
            Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 650 } NumberAnimation { duration: 400; easing.type: Easing.OutQuad } } }
            onClicked: {
                panel.bounced = true
                startTimer.start()
            }
        }
    }
}
