pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// The dark card behind each step of the first-run flow: ground, a top sheen and a hairline,
// with a deep shadow; it adds no inset of its own.
//   OnboardingCard { anchors.fill: column }
Item {
    id: card
    property real radius: 24
    property color ground: OnboardingPalette.cardGround
    property real sheenOpacity: 0.09

    SoftShadow {
        anchors.fill: parent
        surfaceRadius: card.radius
        shadowColor: Qt.rgba(0, 0, 0, 0.38)
        shadowRadius: 44
        offsetY: 20
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: card.ground
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, card.sheenOpacity) }
            GradientStop { position: 0.35; color: "transparent" }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }
}
