pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// The assistant's avatar in the onboarding tour, 116 × 116: a breathing glow and body with a
// face for its mood (a waveform while idle, a spinner and activity indicator while working, a
// check mark when happy). A change to happy — not a first showing in that mood — bounces the
// body once.
//   OnboardingAvatar { mood: OnboardingAvatar.Happy }
Item {
    id: avatar
    enum Mood { Idle, Working, Happy }
    property int mood: OnboardingAvatar.Idle
    property real breatheScale: 1.0
    property real glowPulse: 0.45
    property bool bounced: false
    // How long the bounce of a change to happy lasts.
    property int bounceMs: 420

    implicitWidth: 116
    implicitHeight: 116

    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        ParallelAnimation {
            NumberAnimation { target: avatar; property: "breatheScale"; to: 1.06; duration: 2600; easing.type: Easing.InOutQuad }
            NumberAnimation { target: avatar; property: "glowPulse"; to: 0.75; duration: 2600; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: avatar; property: "breatheScale"; to: 1.0; duration: 2600; easing.type: Easing.InOutQuad }
            NumberAnimation { target: avatar; property: "glowPulse"; to: 0.45; duration: 2600; easing.type: Easing.InOutQuad }
        }
    }

    onMoodChanged: {
        if (mood !== OnboardingAvatar.Happy)
            return
        bounced = true
        bounceClear.restart()
    }
    // A pending clear is never cancelled: a second change to happy within it ends early.
    Timer { id: bounceClear; interval: avatar.bounceMs; onTriggered: avatar.bounced = false }

    SoftGlow {
        anchors.centerIn: parent
        width: 116; height: 116
        color: OnboardingPalette.avatarOrange
        opacity: avatar.glowPulse
        scale: 1.5 * avatar.breatheScale
    }
    SpinnerArc {
        objectName: "avatarSpinner"
        anchors.centerIn: parent
        width: 96; height: 96
        visible: opacity > 0
        opacity: avatar.mood === OnboardingAvatar.Working ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
    }
    GradientDisc {
        anchors.centerIn: parent
        width: 78; height: 78
        from: OnboardingPalette.avatarOrange
        to: OnboardingPalette.avatarLight
        scale: avatar.bounced ? 1.13 : avatar.breatheScale
        Behavior on scale {
            enabled: avatar.bounced
            NumberAnimation { duration: Motion.springDuration(0.28, 0.42); easing: Motion.spring(0.28, 0.42) }
        }
    }
    // The face.
    SymbolIcon {
        anchors.centerIn: parent
        visible: avatar.mood === OnboardingAvatar.Idle
        name: "waveform"
        pointSize: 22
        font.weight: Font.DemiBold
        color: "white"
    }
    SpinnerArc {
        anchors.centerIn: parent
        visible: avatar.mood === OnboardingAvatar.Working
        width: 22; height: 22
        lineWidth: 2.5
        color: "white"
        trimFrom: 0.0; trimTo: 0.75
        periodMs: 900
    }
    SymbolIcon {
        objectName: "avatarCheck"
        anchors.centerIn: parent
        name: "checkmark"
        pointSize: 20
        font.weight: Font.Bold
        color: "white"
        readonly property bool shown: avatar.mood === OnboardingAvatar.Happy
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.4
        Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.38, 0.72); easing: Motion.spring(0.38, 0.72) } }
        Behavior on scale { NumberAnimation { duration: Motion.springDuration(0.38, 0.72); easing: Motion.spring(0.38, 0.72) } }
    }
}
