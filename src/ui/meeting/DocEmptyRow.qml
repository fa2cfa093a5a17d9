import QtQuick
import Corvinta.Design

// The empty-state row inside a document section: a faint orange symbol, a wrapping text and a
// soft outlined panel behind them.
//   DocEmptyRow { icon: "note.text"; text: "Transcribe the audio first, then generate notes." }
Item {
    id: row
    property string icon
    property string text
    implicitHeight: Math.max(symbol.implicitHeight, label.implicitHeight) + 32

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.028)
        border.width: 1
        border.color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
    }
    SymbolIcon {
        id: symbol
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        horizontalAlignment: Text.AlignHCenter
        name: row.icon
        pointSize: 22
        font.weight: Font.Light
        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.55)
    }
    Text {
        id: label
        objectName: "emptyRowText"
        anchors.left: symbol.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 13
        color: Theme.labelSecondary
    }
}
