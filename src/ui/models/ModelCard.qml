import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// One model's card: status disc, name and size, and the action for its status (Download,
// progress, or a check mark), with the error line when the last load failed.
//   ModelCard { model: appState.modelManager.transcriptionModel; onDownload: … }
Item {
    id: card
    // A copy of the model's record, taken at each change.
    property modelInfo model
    readonly property bool isHovered: hover.hovered
    signal download()

    readonly property int status: model.status
    readonly property bool isReady: status === ModelKinds.Ready
    readonly property color statusColor: status === ModelKinds.Downloading ? Theme.accent
                                       : status === ModelKinds.Ready ? Theme.green
                                       : status === ModelKinds.Error ? Theme.red : Theme.labelSecondary
    readonly property string typeSymbol: model.type === ModelKinds.Summarization ? "text.alignleft"
                                       : model.type === ModelKinds.Vision ? "eye" : "waveform"
    // The whole percentage, truncated: 0.999 shows 99.
    readonly property string percentText: Math.floor(model.downloadProgress * 100) + "%"

    implicitHeight: column.implicitHeight + 40
    // Only a card that can still be fetched grows under the pointer.
    scale: isHovered && status === ModelKinds.NotDownloaded ? 1.012 : 1
    Behavior on scale { NumberAnimation { duration: Theme.interactionSpringDuration; easing: Theme.interactionSpring } }

    // A ready card lies on the card background with a soft shadow (deepGlass, radius 8,
    // 4 down); every other card shows a dashed outline and no shadow.
    SoftShadow {
        objectName: "readyShadow"
        anchors.fill: parent
        surfaceRadius: 12
        shadowColor: Theme.deepGlass
        shadowRadius: 8
        offsetY: 4
        opacity: card.isReady ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }
    Rectangle {
        id: background
        objectName: "cardBackground"
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(Theme.cardBackground.r, Theme.cardBackground.g, Theme.cardBackground.b, card.isReady ? 1 : 0)
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }
    RoundedRectShape {
        objectName: "dashedOutline"
        anchors.fill: parent
        radius: 12
        strokeColor: Theme.labelTertiary
        strokeWidth: 2
        dashPattern: [3, 2]
        opacity: card.isReady ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }

    // The card's content is clipped to its rounded shape.
    ClippedContent {
        id: clip
        anchors.fill: parent
        radius: 12
        Column {
            id: column
            x: 20
            y: 20
            width: clip.width - 40
            spacing: 16
            Item {
                width: parent.width
                height: 40
                Row {
                    spacing: 12
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        objectName: "statusDisc"
                        width: 40; height: 40; radius: 20
                        color: Qt.rgba(card.statusColor.r, card.statusColor.g, card.statusColor.b, 0.15)
                        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                        SymbolIcon {
                            objectName: "typeSymbol"
                            anchors.centerIn: parent
                            name: card.typeSymbol
                            pointSize: 16
                            font.weight: Font.DemiBold
                            color: card.statusColor
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: card.model.displayName
                            textFormat: Text.PlainText
                            font.pointSize: 13; font.weight: Font.DemiBold; color: Theme.labelPrimary
                        }
                        Text {
                            text: card.model.sizeDescription
                            textFormat: Text.PlainText
                            font.pointSize: 10; font.weight: Font.Medium; color: Theme.labelSecondary
                        }
                    }
                }
                LiquidButtonStyle {
                    objectName: "downloadButton"
                    visible: card.status === ModelKinds.NotDownloaded || card.status === ModelKinds.Error
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    isPrimary: true
                    symbol: "arrow.down.circle"
                    text: "Download"
                    onClicked: card.download()
                }
                Column {
                    objectName: "progressIndicator"
                    visible: card.status === ModelKinds.Downloading
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Row {
                        spacing: 12
                        anchors.right: parent.right
                        ProgressBar {
                            width: 100
                            anchors.verticalCenter: parent.verticalCenter
                            from: 0; to: 1
                            value: card.model.downloadProgress
                        }
                        Text {
                            objectName: "percentText"
                            text: card.percentText
                            textFormat: Text.PlainText
                            font.pointSize: 10
                            font.family: "monospace"
                            color: Theme.labelSecondary
                        }
                    }
                    Text {
                        objectName: "downloadDetail"
                        anchors.right: parent.right
                        visible: text.length > 0
                        text: card.model.formattedDownloadDetail
                        textFormat: Text.PlainText
                        font.pointSize: 9
                        font.family: "monospace"
                        color: Theme.labelSecondary
                        opacity: 0.7
                    }
                }
                // Grows from nothing while it fades in.
                SymbolIcon {
                    objectName: "checkMark"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    pointSize: 18
                    color: Theme.green
                    scale: card.isReady ? 1 : 0.00001
                    opacity: card.isReady ? 1 : 0
                    visible: opacity > 0
                    Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                }
            }
            Text {
                objectName: "errorText"
                visible: card.model.hasError
                topPadding: 4
                width: parent.width
                wrapMode: Text.WordWrap
                text: card.model.errorMessage
                textFormat: Text.PlainText
                font.pointSize: 10
                color: Theme.red
            }
        }
    }
    HoverHandler { id: hover }
}
