import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Meeting

// The transcript's search field. The rows it filters (doc.transcriptRows, one TranscriptRow
// each) follow it in the document's list, which makes them only as they scroll into view.
//   TranscriptSection { doc: documentModel; search: view.transcriptSearch
//                       onSearchEdited: text => view.transcriptSearch = text }
Column {
    id: section
    required property MeetingDocumentModel doc
    required property string search
    signal searchEdited(string text)
    // The rows the search lets through.
    readonly property int rowCount: doc.transcriptRows.count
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
}
