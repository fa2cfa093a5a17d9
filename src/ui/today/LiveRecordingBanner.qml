import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
import Corvinta.Today

// While a recording runs: a pulsing red dot, "Recording", the elapsed time refreshed every
// second ("Starting…" until the first tick) and "Stop & Process".
//   LiveRecordingBanner { appState: root.appState; feed: feedModel }
GlassCard {
    id: banner
    required property AppState appState
    required property TodayFeedModel feed
    property int tickIntervalMs: 1000
    property string elapsed: ""
    padding: 0
    cornerRadius: 12
    implicitWidth: 480
    implicitHeight: 66

    Timer {
        interval: banner.tickIntervalMs
        running: true
        repeat: true
        onTriggered: banner.elapsed = banner.feed.timeLabel(banner.appState.audioService.recordingDuration)
    }

    Row {
        x: 16
        width: banner.width - 32
        height: 66
        spacing: 14
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            Rectangle {
                id: ring
                anchors.fill: parent
                radius: 17
                color: Qt.rgba(Theme.recordingRed.r, Theme.recordingRed.g, Theme.recordingRed.b, 0.15)
                SequentialAnimation on scale {
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 1.4; duration: 1200; easing.type: Easing.OutQuad }
                }
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 0.0; duration: 1200; easing.type: Easing.OutQuad }
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: Theme.recordingRed
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                text: "Recording"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            Text {
                objectName: "elapsedText"
                text: banner.elapsed.length > 0 ? banner.elapsed : "Starting…"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.family: "monospace"
                color: Theme.labelSecondary
            }
        }
    }
    LiquidButtonStyle {
        objectName: "stopButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        isPrimary: true
        text: "Stop & Process"
        font.pixelSize: 12
        font.weight: Font.DemiBold
        onClicked: banner.appState.stopRecordingAndProcess()
    }
}
