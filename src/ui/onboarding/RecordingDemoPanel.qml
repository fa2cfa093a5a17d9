pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design
import QtQuick.Layouts

// Tour step 4: a mock recording card whose clock runs from 0:47 and whose waveform moves;
// it records nothing and its "Stop" is a label.
Item {
    id: panel
    property bool appeared: false
    property int seconds: 47
    required property TourTimings timings
    readonly property string clockText: Math.floor(seconds / 60) + ":" + ("0" + (seconds % 60)).slice(-2)
    Component.onCompleted: appeared = true
    Timer {
        interval: panel.timings.recordingClockIntervalMs
        repeat: true
        running: true
        onTriggered: panel.seconds += 1
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(296, panel.width)
        height: card.implicitHeight
        radius: 16
        color: OnboardingPalette.cardBrown
        border.width: 1
        border.color: OnboardingPalette.white(0.12)
        scale: panel.appeared ? 1 : 0.88
        opacity: panel.appeared ? 1 : 0
        Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.OutBack } }
        Behavior on opacity { NumberAnimation { duration: 400 } }
        ColumnLayout {
            id: card
            width: parent.width
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16; Layout.rightMargin: 16
                Layout.topMargin: 14; Layout.bottomMargin: 10
                spacing: 10
                Item {
                    Layout.preferredWidth: 10; Layout.preferredHeight: 10
                    Rectangle { anchors.fill: parent; radius: 5; color: OnboardingPalette.recordingRed }
                    // A ring that widens and fades from the dot, once a second.
                    Rectangle {
                        id: ring
                        anchors.centerIn: parent
                        width: 16; height: 16; radius: 8
                        color: "transparent"
                        border.width: 2
                        border.color: OnboardingPalette.faded(OnboardingPalette.recordingRed, 0.4)
                        ParallelAnimation {
                            running: panel.appeared
                            loops: Animation.Infinite
                            NumberAnimation { target: ring; property: "scale"; from: 0.6; to: 1.5; duration: 1100; easing.type: Easing.OutQuad }
                            NumberAnimation { target: ring; property: "opacity"; from: 1; to: 0; duration: 1100; easing.type: Easing.OutQuad }
                        }
                    }
                }
                Text { text: "Recording"; textFormat: Text.PlainText; font.pointSize: 10; font.weight: Font.DemiBold; color: OnboardingPalette.white(0.88) }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "recordingClock"
                    text: panel.clockText
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.weight: Font.Medium
                    color: OnboardingPalette.white(0.52)
                }
            }
            RecordingWaveform {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.bottomMargin: 12
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: OnboardingPalette.white(0.12) }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16; Layout.rightMargin: 16
                Layout.topMargin: 10; Layout.bottomMargin: 10
                spacing: 8
                SymbolIcon { name: "speaker.wave.2.fill"; pointSize: 8; color: OnboardingPalette.accent }
                Text { text: "System Audio"; textFormat: Text.PlainText; font.pointSize: 8.5; color: OnboardingPalette.white(0.42) }
                Item { Layout.fillWidth: true }
                Rectangle {
                    Layout.preferredWidth: stop.implicitWidth + 24
                    Layout.preferredHeight: stop.implicitHeight + 10
                    radius: height / 2
                    color: OnboardingPalette.white(0.10)
                    Text { id: stop; anchors.centerIn: parent; text: "Stop"; textFormat: Text.PlainText; font.pointSize: 8.5; font.weight: Font.DemiBold; color: OnboardingPalette.white(0.62) }
                }
            }
        }
    }
}
