import QtQuick
import Corvinta.Design

// The "·" between the fields of the document header's meta row.
Text {
    text: "·"
    textFormat: Text.PlainText
    leftPadding: 2
    rightPadding: 2
    font.pointSize: 12
    color: Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.3)
}
