import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// The preview of one meeting before it is deleted: title, date and size, the start of its
// summary (or transcript), and "Cancel" / "Delete Meeting".
Rectangle {
    id: preview
    required property storagePreview meeting
    signal deleteRequested()
    signal cancelRequested()

    implicitWidth: 460
    implicitHeight: column.implicitHeight
    color: Theme.windowBackground

    Shortcut {
        sequence: "Ctrl+Escape"
        onActivated: preview.cancelRequested()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 40
            color: Theme.material
            ColumnLayout {
                id: header
                anchors.fill: parent
                anchors.margins: 20
                spacing: 3
                Text {
                    objectName: "previewTitle"
                    Layout.fillWidth: true
                    text: preview.meeting.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pointSize: 13
                    font.bold: true
                    color: Theme.labelPrimary
                }
                MeetingMetaLine {
                    dateText: preview.meeting.dateText
                    durationText: preview.meeting.durationText
                    sizeText: preview.meeting.sizeText
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(220, snippet.implicitHeight + 40)
            contentWidth: availableWidth
            ColumnLayout {
                id: snippet
                width: scroll.availableWidth
                spacing: 6
                readonly property bool hasText: preview.meeting.hasSummary || preview.meeting.hasTranscript
                Row {
                    visible: snippet.hasText
                    Layout.topMargin: 20
                    Layout.leftMargin: 20
                    spacing: 4
                    SymbolIcon {
                        name: preview.meeting.hasSummary ? "text.alignleft" : "waveform"
                        pointSize: 10
                        color: Theme.labelSecondary
                    }
                    Text {
                        objectName: "snippetLabel"
                        text: preview.meeting.hasSummary ? "Summary" : "Transcript"
                        textFormat: Text.PlainText
                        font.pointSize: 10
                        font.weight: Font.DemiBold
                        color: Theme.labelSecondary
                    }
                }
                Text {
                    objectName: "snippetText"
                    visible: snippet.hasText
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 20
                    text: preview.meeting.hasSummary ? preview.meeting.summarySnippet : preview.meeting.transcriptSnippet
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 11
                    color: Theme.labelPrimary
                }
                Text {
                    objectName: "noSnippet"
                    visible: !snippet.hasText
                    Layout.fillWidth: true
                    Layout.margins: 20
                    horizontalAlignment: Text.AlignHCenter
                    text: "No summary or transcript available."
                    textFormat: Text.PlainText
                    font.pointSize: 11
                    color: Theme.labelSecondary
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: buttons.implicitHeight + 40
            color: Theme.material
            RowLayout {
                id: buttons
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                LiquidButtonStyle {
                    objectName: "previewCancel"
                    text: "Cancel"
                    onClicked: preview.cancelRequested()
                }
                Item { Layout.fillWidth: true }
                LiquidButtonStyle {
                    objectName: "previewDelete"
                    isPrimary: true
                    symbol: "trash"
                    text: "Delete Meeting"
                    onClicked: preview.deleteRequested()
                }
            }
        }
    }
}
