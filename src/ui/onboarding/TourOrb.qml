pragma ComponentBehavior: Bound
import QtQuick

// The breathing orb of the personalising and get-started steps: a glow, a core and whatever
// centre mark the panel lays on top.
//   TourOrb { size: 80; coreSize: 58; glowScale: 1.4; breatheTo: 1.07; glowTo: 0.72; periodMs: 2400 }
Item {
    id: orb
    property real size: 80
    property real coreSize: 58
    property real glowScale: 1.4
    property real breatheTo: 1.07
    property real glowFrom: 0.4
    property real glowTo: 0.72
    property int periodMs: 2400
    property bool bounced: false
    property real bounceScale: 1.14
    property real breatheScale: 1.0
    property real glowPulse: glowFrom
    default property alias centre: centreLayer.data

    implicitWidth: size
    implicitHeight: size

    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        ParallelAnimation {
            NumberAnimation { target: orb; property: "breatheScale"; to: orb.breatheTo; duration: orb.periodMs; easing.type: Easing.InOutQuad }
            NumberAnimation { target: orb; property: "glowPulse"; to: orb.glowTo; duration: orb.periodMs; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: orb; property: "breatheScale"; to: 1.0; duration: orb.periodMs; easing.type: Easing.InOutQuad }
            NumberAnimation { target: orb; property: "glowPulse"; to: orb.glowFrom; duration: orb.periodMs; easing.type: Easing.InOutQuad }
        }
    }
    SoftGlow {
        anchors.centerIn: parent
        width: orb.size
        height: orb.size
        color: OnboardingPalette.avatarOrange
        opacity: orb.glowPulse
        scale: orb.breatheScale * orb.glowScale
    }
    GradientDisc {
        anchors.centerIn: parent
        width: orb.coreSize
        height: orb.coreSize
        from: OnboardingPalette.avatarOrange
        to: OnboardingPalette.buttonLight
        scale: orb.bounced ? orb.bounceScale : orb.breatheScale
    }
    Item {
        id: centreLayer
        anchors.fill: parent
    }
}
