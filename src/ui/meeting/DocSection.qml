import QtQuick
import Corvinta.Design

// The frame around one section of the meeting document: the anchor the rail scrolls to, the
// heading (symbol, title, an optional "BETA" mark) and the body, then a divider.
//   DocSection { sectionId: "notes"; title: "Meeting Notes"; icon: "list.bullet.clipboard"
//                NotesSection { ... } }
Column {
    id: frame
    property string sectionId
    property string title
    property string icon
    property bool beta: false
    // The divider under the body; a section whose body goes on past this frame draws its own.
    property bool closingDivider: true
    default property alias body: bodyColumn.data
    spacing: 0

    Item { width: 1; height: 1 }   // the anchor
    Item {
        width: frame.width
        height: heading.implicitHeight + 32 + 14
        Row {
            id: heading
            x: 32
            y: 32
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: frame.icon
                pointSize: 12
                font.weight: Font.DemiBold
                color: Theme.orange
            }
            Text {
                objectName: "sectionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: frame.title
                textFormat: Text.PlainText
                font.pointSize: 15
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            Rectangle {
                objectName: "betaMark"
                visible: frame.beta
                anchors.verticalCenter: parent.verticalCenter
                width: betaText.implicitWidth + 8
                height: betaText.implicitHeight + 3
                radius: height / 2
                color: Theme.orangeSoft
                Text {
                    id: betaText
                    anchors.centerIn: parent
                    text: "BETA"
                    textFormat: Text.PlainText
                    font.pointSize: 7
                    font.weight: Font.Bold
                    color: Theme.orange
                }
            }
        }
    }
    Column {
        id: bodyColumn
        width: frame.width
        spacing: 0
    }
    Item {
        visible: frame.closingDivider
        width: frame.width
        height: 25
        Rectangle {
            x: 32
            y: 24
            width: parent.width - 64
            height: 1
            color: Theme.separator
        }
    }
}
