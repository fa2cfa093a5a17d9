import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// The model screen: the speech and text models as cards, the last load error as a
// dismissible banner, where the models come from, and "Download All Models".
//   ModelManagementView { appState: state }
Item {
    id: view
    required property AppState appState
    readonly property ModelManager modelManager: appState.modelManager

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        Column {
            width: parent.width
            spacing: 24
            topPadding: 16
            bottomPadding: 20

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                SymbolIcon {
                    objectName: "headerSymbol"
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "cpu"; pointSize: 27; color: Theme.teal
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
                visible: view.modelManager.lastError.length > 0
                x: 16
                width: parent.width - 32
                height: visible ? Math.max(bannerText.implicitHeight, dismissError.implicitHeight) + 32 : 0
                radius: 10
                color: Qt.rgba(1, 0.58, 0, 0.1)
                SymbolIcon {
                    id: warning
                    objectName: "warningSymbol"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"; pointSize: 12; color: "orange"
                }
                Text {
                    id: bannerText
                    objectName: "errorBannerText"
                    anchors.left: warning.right
                    anchors.leftMargin: 8
                    anchors.right: dismissError.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.modelManager.lastError
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    wrapMode: Text.WordWrap
                    color: Theme.labelPrimary
                }
                Button {
                    id: dismissError
                    objectName: "dismissError"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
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
                model: view.modelManager.transcriptionModel
                onDownload: view.modelManager.loadTranscriptionModel()
            }
            ModelCard {
                objectName: "textCard"
                x: 16
                width: parent.width - 32
                model: view.modelManager.summarizationModel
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
                        icon: "text.alignleft"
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
                visible: !view.modelManager.allModelsReady
                x: 16
                width: parent.width - 32
                isPrimary: true
                verticalPadding: 10
                symbol: "arrow.down.circle.fill"
                text: "Download All Models"
                onClicked: view.modelManager.loadAllModels()
            }
        }
    }
}
