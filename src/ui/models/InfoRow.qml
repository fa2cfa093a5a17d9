import QtQuick
import Corvinta.Shell

// One row of the model screen's information box.
Row {
    property string icon
    property string title
    property string detail
    spacing: 8
    SymbolIcon { width: 20; name: parent.icon; pointSize: 13; color: "#30b0c7" }
    Column {
        spacing: 2
        width: parent.width - 28
        Text { text: parent.parent.title; font.pointSize: 12; font.bold: true; color: Theme.labelPrimary }
        Text {
            text: parent.parent.detail
            font.pointSize: 10
            color: Theme.labelSecondary
            wrapMode: Text.WordWrap
            width: parent.width
        }
    }
}
