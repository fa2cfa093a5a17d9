pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Onboarding
import QtQuick.Controls
import Corvinta.Design

// Step 0: the user's name in one field, edited in place in the tour; Return moves on unless
// the name is blank. The field takes the focus a moment after the panel appears
// (timings.nameFocusDelayMs).
//   NameInputPanel { tour: tourState; timings: tourTimings }
Item {
    id: panel
    required property FeatureTour tour
    required property TourTimings timings

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 20
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 32
            color: OnboardingPalette.faded(OnboardingPalette.accent, 0.12)
            border.width: 1
            border.color: OnboardingPalette.faded(OnboardingPalette.accent, 0.25)
            SymbolIcon {
                anchors.centerIn: parent
                name: "person.fill"
                pointSize: 19
                color: OnboardingPalette.accent
            }
        }
        Column {
            width: parent.width
            spacing: 6
            TextField {
                id: field
                objectName: "nameField"
                width: parent.width
                text: panel.tour.userName
                onTextEdited: panel.tour.userName = text
                onAccepted: panel.tour.submitName()
                placeholderText: "Your name"
                placeholderTextColor: OnboardingPalette.white(0.28)
                horizontalAlignment: TextInput.AlignHCenter
                font.pointSize: 15
                font.weight: Font.Medium
                color: "white"
                selectionColor: OnboardingPalette.accent
                selectedTextColor: "white"
                background: Item {}
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(240, parent.width)
                height: 1.5
                color: field.activeFocus ? OnboardingPalette.accent : OnboardingPalette.white(0.14)
                Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutQuad } }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "First name or nickname is fine."
            textFormat: Text.PlainText
            font.pointSize: 8.5
            color: OnboardingPalette.white(0.3)
        }
    }
    Timer {
        running: true
        interval: panel.timings.nameFocusDelayMs
        onTriggered: field.forceActiveFocus()
    }
}
