pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Onboarding
import QtQuick.Controls
import QtQuick.Layouts

// Step 1: the eight use cases as chips, any number or none, chosen in place in the tour.
// The chips arrive one after the other (0.05 s apart), then the hint fades in.
//   UseCasePanel { tour: tourState }
Item {
    id: panel
    required property FeatureTour tour
    property bool appeared: false
    Component.onCompleted: appeared = true

    ColumnLayout {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        spacing: 14
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            rowSpacing: 8
            columnSpacing: 8
            Repeater {
                model: panel.tour.useCaseOptions
                delegate: AbstractButton {
                    id: chip
                    required property int index
                    required property string modelData
                    readonly property bool chosen: panel.tour.selectedCases.length >= 0 && panel.tour.isSelected(modelData)
                    objectName: "useCase-" + modelData
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    Layout.preferredWidth: 10
                    text: modelData
                    Accessible.name: modelData
                    opacity: panel.appeared ? 1 : 0
                    transform: Translate {
                        y: panel.appeared ? 0 : 8
                        Behavior on y { SequentialAnimation { PauseAnimation { duration: chip.index * 50 } NumberAnimation { duration: 440; easing.type: Easing.OutBack } } }
                    }
                    Behavior on opacity { SequentialAnimation { PauseAnimation { duration: chip.index * 50 } NumberAnimation { duration: 300 } } }
                    topPadding: 9
                    bottomPadding: 9
                    contentItem: Text {
                        text: chip.modelData
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        font.pointSize: 9.5
                        font.weight: chip.chosen ? Font.DemiBold : Font.Normal
                        color: chip.chosen ? "white" : OnboardingPalette.white(0.6)
                    }
                    background: Rectangle {
                        radius: 10
                        color: chip.chosen ? OnboardingPalette.faded(OnboardingPalette.accent, 0.85) : OnboardingPalette.white(0.07)
                        border.width: 1
                        border.color: chip.chosen ? OnboardingPalette.accent : OnboardingPalette.white(0.1)
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                    onClicked: panel.tour.toggleCase(modelData)
                }
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Optional — you can skip this step."
            textFormat: Text.PlainText
            font.pointSize: 8.5
            color: OnboardingPalette.white(0.25)
            opacity: panel.appeared ? 1 : 0
            Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 500 } NumberAnimation { duration: 300; easing.type: Easing.OutQuad } } }
        }
    }
}
