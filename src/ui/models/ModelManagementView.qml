import QtQuick
import QtQuick.Controls.Basic
import Corvinta.Shell

// The model screen: the speech and text models as cards, the last load error as a
// dismissible banner, where the models come from, and "Download All Models".
Item {
    id: view
    // The model manager: transcriptionModel, summarizationModel, lastError, allModelsReady,
    // loadTranscriptionModel(), loadSummarizationModel(), loadAllModels(), clearLastError().
    property var modelManager

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        Column {
            width: parent.width
            spacing: 24
            topPadding: 16
            bottomPadding: 20

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "brain"; pointSize: 30; color: "#30b0c7"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Model Management"
                    font.pointSize: 20; font.bold: true; color: Theme.labelPrimary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "AI models are downloaded from HuggingFace Hub automatically."
                    font.pointSize: 12; color: Theme.labelSecondary
                }
            }

            Rectangle {
                objectName: "errorBanner"
                visible: view.modelManager && view.modelManager.lastError.length > 0
                x: 16
                width: parent.width - 32
                height: visible ? bannerRow.implicitHeight + 24 : 0
                radius: 10
                color: Qt.rgba(1, 0.58, 0, 0.1)
                Row {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    SymbolIcon { name: "exclamationmark.shield.fill"; pointSize: 12; color: "orange" }
                    Text {
                        width: parent.width - 120
                        text: view.modelManager ? view.modelManager.lastError : ""
                        font.pointSize: 10
                        wrapMode: Text.WordWrap
                        color: Theme.labelPrimary
                    }
                }
                Button {
                    objectName: "dismissError"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    text: "Dismiss"
                    font.pointSize: 10
                    onClicked: view.modelManager.clearLastError()
                }
            }

            ModelCard {
                objectName: "speechCard"
                x: 16
                width: parent.width - 32
                model: view.modelManager ? view.modelManager.transcriptionModel : null
                onDownload: view.modelManager.loadTranscriptionModel()
            }
            ModelCard {
                objectName: "textCard"
                x: 16
                width: parent.width - 32
                model: view.modelManager ? view.modelManager.summarizationModel : null
                onDownload: view.modelManager.loadSummarizationModel()
            }

            Rectangle {
                x: 16
                width: parent.width - 32
                height: info.implicitHeight + 32
                radius: 12
                color: Theme.thinMaterial
                Column {
                    id: info
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8
                    Text { text: "About the models"; font.pointSize: 13; font.weight: Font.DemiBold; color: Theme.labelPrimary }
                    InfoRow {
                        width: parent.width
                        icon: "waveform"
                        title: "whisper.cpp (Transcription)"
                        detail: "OpenAI Whisper running on this computer's processor through whisper.cpp. Auto-selects the best model for your device."
                    }
                    InfoRow {
                        width: parent.width
                        icon: "doc.text"
                        title: "Orbly Brain (Summarization)"
                        detail: "Fine-tuned Opensource LLM"
                    }
                    InfoRow {
                        width: parent.width
                        icon: "arrow.down.circle"
                        title: "First-run download"
                        detail: "Models are downloaded once and cached locally"
                    }
                }
            }

            LiquidButtonStyle {
                objectName: "downloadAll"
                visible: view.modelManager ? !view.modelManager.allModelsReady : false
                x: 16
                width: parent.width - 32
                isPrimary: true
                verticalPadding: 10
                text: "⇩ Download All Models"
                onClicked: view.modelManager.loadAllModels()
            }
        }
    }
}
