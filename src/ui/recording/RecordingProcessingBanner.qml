import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// Background processing: the status line with a spinner and the progress of the
// transcription, or else of the summary.
//   RecordingProcessingBanner { appState: state }
Item {
    id: banner
    required property AppState appState
    readonly property TranscriptionService transcriber: appState.transcriptionService
    readonly property SummarizationService summarizer: appState.summarizationService
    implicitHeight: card.height
    implicitWidth: card.width + 120

    Rectangle {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(banner.width - 120, column.implicitWidth + 32)
        height: column.implicitHeight + 20
        radius: 12
        color: Theme.thinMaterial
        border.width: 1
        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.2)
        Column {
            id: column
            anchors.centerIn: parent
            spacing: 10
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    running: true
                    implicitWidth: 18
                    implicitHeight: 18
                    palette.dark: Theme.accent
                }
                Text {
                    objectName: "processingStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: banner.appState.processingStatus.length > 0 ? banner.appState.processingStatus
                                                                     : "Processing recording…"
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.pointSize: 10
                    font.weight: Font.Medium
                    color: Theme.labelSecondary
                }
            }
            ProgressRow {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: banner.transcriber.isTranscribing
                value: banner.transcriber.progress
                message: banner.transcriber.statusMessage
            }
            ProgressRow {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !banner.transcriber.isTranscribing && banner.summarizer.isSummarizing
                value: banner.summarizer.progress
                message: banner.summarizer.statusMessage
            }
        }
    }
}
