import QtQuick
import Corvinta.Design

// Date · duration · size of a meeting; the size only when the meeting has audio.
Row {
    id: line
    property string dateText
    property string durationText
    property string sizeText

    spacing: 6

    Text {
        objectName: "metaDate"
        text: line.dateText
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelSecondary
    }
    Text {
        text: "·"
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelTertiary
    }
    Text {
        objectName: "metaDuration"
        text: line.durationText
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelSecondary
    }
    Text {
        visible: line.sizeText.length > 0
        text: "·"
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelTertiary
    }
    Text {
        objectName: "metaSize"
        visible: line.sizeText.length > 0
        text: line.sizeText
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelTertiary
    }
}
