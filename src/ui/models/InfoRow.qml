import QtQuick
import Corvinta.Design

// One row of the model screen's information box: a teal symbol, a title and a detail line.
Row {
    id: row
    property string icon
    property string title
    property string detail
    spacing: 8
    SymbolIcon { width: 20; name: row.icon; pointSize: 13; color: Theme.teal }
    Column {
        spacing: 2
        width: row.width - 28
        Text {
            text: row.title
            textFormat: Text.PlainText
            font.pointSize: 12
            font.bold: true
            color: Theme.labelPrimary
        }
        Text {
            text: row.detail
            textFormat: Text.PlainText
            font.pointSize: 10
            color: Theme.labelSecondary
            wrapMode: Text.WordWrap
            width: parent.width
        }
    }
}
