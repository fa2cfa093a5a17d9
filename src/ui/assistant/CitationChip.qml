pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import Corvinta.Design

// A meeting an answer cites: its title and date; a click opens it in the calendar (nothing
// happens when the meeting is gone). The tooltip is the start of its summary.
AbstractButton {
    id: chip
    required property string meetingId
    required property string meetingTitle
    required property string dateText
    required property string excerpt
    required property OrblyChatViewModel chat

    objectName: "citationChip"
    horizontalPadding: 9
    verticalPadding: 5
    onClicked: chat.openCitation(meetingId)
    PlainToolTip {
        objectName: "citationToolTip"
        visible: chip.hovered && chip.excerpt.length > 0
        text: chip.excerpt
    }

    background: Rectangle {
        radius: 7
        color: chip.hovered ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)
                            : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
        border.width: 1
        border.color: chip.hovered ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.25)
                                   : Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.08)
        Behavior on color { ColorAnimation { duration: 90; easing.type: Easing.OutQuad } }
    }
    contentItem: Row {
        spacing: 4
        SymbolIcon {
            name: "doc.text"
            pointSize: 7
            font.weight: Font.DemiBold
            color: chip.hovered ? Theme.orange : Theme.labelSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "chipTitle"
            text: chip.meetingTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.min(implicitWidth, 220)
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.labelPrimary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "·"
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Theme.labelTertiary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "chipDate"
            text: chip.dateText
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Theme.labelSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
