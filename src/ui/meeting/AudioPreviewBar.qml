import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Meeting

// The playback bar of the meeting document: play/pause, a scrubber over the recording and
// "position / length"; without a sound output, the sentence that says why nothing plays. Tab
// reaches the button (Space, Return or Enter presses it) and the scrubber (the arrow keys move
// it), each drawn with the focus frame.
//   AudioPreviewBar { player: audioPlayer; width: parent.width }
Item {
    id: bar
    required property MeetingAudioPlayer player
    implicitHeight: row.implicitHeight + 12 + 4

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 4
        radius: 10
        color: Theme.thinMaterial
    }
    Row {
        id: row
        x: 4
        y: 6
        width: parent.width - 8
        spacing: 12
        AbstractButton {
            id: playButton
            objectName: "playPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            enabled: bar.player.canPlay
            opacity: enabled ? 1.0 : 0.4
            Accessible.name: bar.player.isPlaying ? "Pause" : "Play"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: bar.player.togglePlayPause()
            background: FocusFrame {
                shown: playButton.visualFocus
                radius: width / 2
            }
            contentItem: SymbolIcon {
                name: bar.player.isPlaying ? "pause.circle.fill" : "play.circle.fill"
                pointSize: 20
                color: Theme.accent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // A short bounce on every change of the state.
                onNameChanged: bounce.restart()
            }
            SequentialAnimation {
                id: bounce
                NumberAnimation { target: playButton; property: "scale"; to: 1.18; duration: 90 }
                NumberAnimation { target: playButton; property: "scale"; to: 1.0; duration: 140; easing.type: Easing.OutBack }
            }
        }
        Slider {
            id: scrubber
            objectName: "scrubber"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.player.canPlay
            width: row.width - playButton.width - timeLabel.width - 2 * row.spacing
            from: 0
            to: Math.max(bar.player.duration, 0.001)
            value: bar.player.currentTime
            palette.highlight: Theme.accent
            onMoved: bar.player.seek(value)
            FocusFrame {
                shown: scrubber.visualFocus
                radius: 6
            }
        }
        Text {
            id: timeLabel
            objectName: "timeLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.player.canPlay
            width: Math.max(80, implicitWidth)
            horizontalAlignment: Text.AlignRight
            text: bar.player.timeText(bar.player.currentTime) + " / " + bar.player.timeText(bar.player.duration)
            textFormat: Text.PlainText
            font.pointSize: 10
            color: Theme.labelSecondary
        }
        Text {
            objectName: "playbackProblem"
            anchors.verticalCenter: parent.verticalCenter
            visible: !bar.player.canPlay
            width: row.width - playButton.width - row.spacing
            text: bar.player.playbackProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: Theme.labelSecondary
        }
    }
}
