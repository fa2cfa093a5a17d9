import QtQuick
import QtQuick.Controls

// A menu entry that destroys something ("Delete Meeting"): the "trash" symbol before the
// label, both in red.
//   Menu { DestructiveMenuItem { text: "Delete Meeting"; onTriggered: row.askToDelete() } }
MenuItem {
    id: item
    readonly property color labelColor: Theme.red
    Accessible.name: text

    contentItem: Row {
        spacing: 6
        opacity: item.enabled ? 1.0 : 0.5
        SymbolIcon {
            objectName: "destructiveSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: "trash"
            pointSize: item.font.pointSize > 0 ? item.font.pointSize : 12
            color: item.labelColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font: item.font
            color: item.labelColor
            elide: Text.ElideRight
        }
    }
}
