pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Tour step 8: the three on-device engines, sliding in from the right 0.14 s apart.
Item {
    id: panel
    readonly property var engines: [
        { name: "Orbly Voice", icon: "waveform", tagline: "Speech to text, on your device", color: OnboardingPalette.accent },
        { name: "Orbly Brain", icon: "sparkles", tagline: "Understands, synthesises, and writes", color: OnboardingPalette.enginePurple },
        { name: "Orbly Vision", icon: "eye.fill", tagline: "Analyses screens, narrates context", color: OnboardingPalette.engineBlue }
    ]
    property bool appeared: false
    Component.onCompleted: appeared = true

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width
        spacing: 10
        Repeater {
            model: panel.engines.length
            delegate: IntelligenceCard {
                id: card
                required property int index
                Layout.fillWidth: true
                name: panel.engines[index].name
                icon: panel.engines[index].icon
                tagline: panel.engines[index].tagline
                tint: panel.engines[index].color
                opacity: panel.appeared ? 1 : 0
                transform: Translate {
                    x: panel.appeared ? 0 : 20
                    Behavior on x { SequentialAnimation { PauseAnimation { duration: card.index * 140 } NumberAnimation { duration: 460; easing.type: Easing.OutBack } } }
                }
                Behavior on opacity { SequentialAnimation { PauseAnimation { duration: card.index * 140 } NumberAnimation { duration: 360 } } }
            }
        }
    }
}
