import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Meeting

// The visual walk: the illustrated write-up with "Copy as Markdown" (image paths left out) and
// "Regenerate"; without one, what it is and "Generate Visual Walk". The loader and the
// disabled buttons follow the one shared builder, whichever meeting it works on.
//   VisualWalkSection { doc: documentModel; builder: appState.visualWalkService }
Column {
    id: section
    required property MeetingDocumentModel doc
    required property VisualWalkService builder
    property real contentFontSize: ViewEnvironment.contentFontSize
    readonly property string statusCaption: builder.statusMessage.length > 0 ? builder.statusMessage
                                                                             : "Generating Visual Walk…"
    spacing: doc.visualWalkPresent ? 16 : 14

    // Walk present: the actions, then the article.
    RowLayout {
        visible: section.doc.visualWalkPresent
        x: 32
        width: section.width - 64
        spacing: 10
        LiquidButtonStyle {
            objectName: "copyWalkButton"
            text: "Copy as Markdown"
            symbol: "doc.on.doc"
            onClicked: Clipboard.copyText(section.doc.stripMarkers(section.doc.meeting.visualWalk))
        }
        LiquidButtonStyle {
            objectName: "regenerateWalkButton"
            text: "Regenerate"
            symbol: "arrow.clockwise"
            enabled: !section.builder.isGenerating
            onClicked: section.doc.generateVisualWalk()
        }
        Item { Layout.fillWidth: true; implicitHeight: 1 }
    }

    // No walk: what it is, then the button.
    DocEmptyRow {
        objectName: "walkEmptyRow"
        visible: !section.doc.visualWalkPresent
        x: 32
        width: section.width - 64
        icon: "photo.on.rectangle.angled"
        text: "Visual Walk weaves your screenshots and transcript into a polished visual narrative."
    }
    LiquidButtonStyle {
        objectName: "generateWalkButton"
        visible: !section.doc.visualWalkPresent
        x: 32
        isPrimary: true
        text: "Generate Visual Walk"
        symbol: "wand.and.stars"
        enabled: !section.builder.isGenerating
        onClicked: section.doc.generateVisualWalk()
    }

    LiquidOrbLoader {
        objectName: "walkLoader"
        visible: section.builder.isGenerating
        x: 32
        width: section.width - 64
        text: section.statusCaption
    }

    Column {
        objectName: "walkArticle"
        visible: section.doc.visualWalkPresent
        x: 32
        width: section.width - 64
        spacing: 20
        Repeater {
            id: segments
            model: section.doc.visualWalkSegments
            onItemAdded: (index, item) => {
                const segment = item as WalkSegment
                segment.width = Qt.binding(() => section.width - 64)
                segment.contentFontSize = Qt.binding(() => section.contentFontSize)
            }
            delegate: WalkSegment {}
        }
    }
}
