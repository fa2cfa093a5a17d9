import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Meeting

// The transcript with a search field; the segment under the playback position is marked with
// an orange bar, an orange time and a faint orange fill.
//   TranscriptSection { doc: documentModel; player: audioPlayer; search: view.transcriptSearch
//                       onSearchEdited: text => view.transcriptSearch = text }
Column {
    id: section
    required property MeetingDocumentModel doc
    required property MeetingAudioPlayer player
    required property string search
    signal searchEdited(string text)
    property real contentFontSize: ViewEnvironment.contentFontSize
    readonly property alias rowCount: rows.count
    spacing: 0

    // The search field.
    Item {
        width: section.width
        height: field.implicitHeight + 14 + 10
        Rectangle {
            x: 32
            width: parent.width - 64
            height: parent.height - 10
            radius: 8
            color: Qt.rgba(Theme.labelQuaternary.r, Theme.labelQuaternary.g, Theme.labelQuaternary.b,
                           Theme.labelQuaternary.a * 0.5)
            SymbolIcon {
                id: glass
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                pointSize: 12
                color: Theme.labelTertiary
            }
            TextField {
                id: field
                objectName: "transcriptSearchField"
                anchors.left: glass.right
                anchors.leftMargin: 8
                anchors.right: clear.visible ? clear.left : parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Search transcript…"
                text: section.search
                background: null
                padding: 0
                topPadding: 7
                bottomPadding: 7
                onTextEdited: section.searchEdited(text)
            }
            AbstractButton {
                id: clear
                objectName: "clearSearchButton"
                visible: section.search.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                Accessible.name: "Clear search"
                onClicked: section.searchEdited("")
                contentItem: SymbolIcon {
                    name: "xmark.circle.fill"
                    pointSize: 11
                    color: Theme.labelTertiary
                }
            }
        }
    }

    Repeater {
        id: rows
        model: section.doc.filteredTranscript
        onItemAdded: (index, item) => {
            const row = item as TranscriptRow
            row.width = Qt.binding(() => section.width)
            row.contentFontSize = Qt.binding(() => section.contentFontSize)
            row.timeText = section.doc.timeText(row.modelData.startTime) + " – " + section.doc.timeText(row.modelData.endTime)
            row.playing = Qt.binding(() => section.doc.segmentPlaying(row.modelData.startTime, row.modelData.endTime,
                                                                      section.player.isPlaying, section.player.currentTime))
        }
        delegate: TranscriptRow {}
    }
}
