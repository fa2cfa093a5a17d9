import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Corvinta.Shell

// One model's card: status disc, name and size, and the action for its status
// (Download, progress, or a check mark), with the error line when the last load failed.
Item {
    id: card
    // A copy of the model's record (ModelInfo): id, displayName, type, statusText,
    // downloadProgress, errorMessage, hasError, sizeDescription, formattedDownloadDetail.
    property var model
    property bool isHovered: hover.hovered
    signal download()

    readonly property string status: model ? model.statusText : "Not Downloaded"
    readonly property bool isReady: status === "Ready"
    readonly property color statusColor: status === "Downloading" ? Theme.accent
                                       : status === "Ready" ? "#34c759"
                                       : status === "Error" ? "#ff3b30" : Theme.labelSecondary
    readonly property string typeSymbol: {
        var t = model ? String(model.type) : ""
        return t === "1" || t === "summarization" ? "doc.text" : t === "2" || t === "vision" ? "eye" : "waveform"
    }
    // The whole percentage, truncated: 0.999 shows 99.
    readonly property string percentText: Math.floor((model ? model.downloadProgress : 0) * 100) + "%"

    implicitHeight: column.implicitHeight + 40
    scale: isHovered && status === "Not Downloaded" ? 1.012 : 1
    Behavior on scale { NumberAnimation { duration: Theme.springDuration; easing.type: Easing.OutBack } }

    RectangularGlow {
        visible: card.isReady
        anchors.fill: background
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        glowRadius: 4
        cornerRadius: 12 + glowRadius
        color: Theme.deepGlass
    }
    Rectangle {
        id: background
        objectName: "cardBackground"
        anchors.fill: parent
        radius: 12
        color: card.isReady ? Theme.cardBackground : "transparent"
    }
    Shape {
        objectName: "dashedOutline"
        anchors.fill: parent
        visible: !card.isReady
        ShapePath {
            strokeColor: Theme.labelTertiary
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 2]
            fillColor: "transparent"
            startX: 12; startY: 1
            PathLine { x: card.width - 12; y: 1 }
            PathArc { x: card.width - 1; y: 12; radiusX: 11; radiusY: 11 }
            PathLine { x: card.width - 1; y: card.height - 12 }
            PathArc { x: card.width - 12; y: card.height - 1; radiusX: 11; radiusY: 11 }
            PathLine { x: 12; y: card.height - 1 }
            PathArc { x: 1; y: card.height - 12; radiusX: 11; radiusY: 11 }
            PathLine { x: 1; y: 12 }
            PathArc { x: 12; y: 1; radiusX: 11; radiusY: 11 }
        }
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Item {
            width: parent.width
            height: 40
            Row {
                spacing: 12
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    width: 40; height: 40; radius: 20
                    color: Qt.rgba(card.statusColor.r, card.statusColor.g, card.statusColor.b, 0.15)
                    SymbolIcon {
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
                        text: card.model ? card.model.displayName : ""
                        font.pointSize: 13; font.weight: Font.DemiBold; color: Theme.labelPrimary
                    }
                    Text {
                        text: card.model ? card.model.sizeDescription : ""
                        font.pointSize: 10; font.weight: Font.Medium; color: Theme.labelSecondary
                    }
                }
            }
            LiquidButtonStyle {
                objectName: "downloadButton"
                visible: card.status === "Not Downloaded" || card.status === "Error"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                isPrimary: true
                text: "⇩ Download"
                onClicked: card.download()
            }
            Column {
                objectName: "progressIndicator"
                visible: card.status === "Downloading"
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
                        value: card.model ? card.model.downloadProgress : 0
                    }
                    Text {
                        objectName: "percentText"
                        text: card.percentText
                        font.pointSize: 10
                        font.family: "monospace"
                        color: Theme.labelSecondary
                    }
                }
                Text {
                    objectName: "downloadDetail"
                    anchors.right: parent.right
                    visible: text.length > 0
                    text: card.model ? card.model.formattedDownloadDetail : ""
                    font.pointSize: 9
                    font.family: "monospace"
                    color: Theme.labelSecondary
                    opacity: 0.7
                }
            }
            SymbolIcon {
                objectName: "checkMark"
                visible: card.isReady
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                pointSize: 18
                color: "#34c759"
                scale: visible ? 1 : 0
                Behavior on scale { NumberAnimation { duration: 200 } }
            }
        }
        Text {
            objectName: "errorText"
            visible: card.model ? card.model.hasError : false
            topPadding: 4
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.model ? card.model.errorMessage : ""
            font.pointSize: 10
            color: "#ff3b30"
        }
    }
    HoverHandler { id: hover }
}
