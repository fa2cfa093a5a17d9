import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Settings

// One meeting of the storage list: its tick box, title, date, duration and audio size, and,
// while the pointer is over the row, the control that opens the delete preview.
Item {
    id: row
    required property string meetingId
    required property string title
    required property string dateText
    required property string durationText
    required property string sizeText
    required property bool selected
    readonly property bool hovered: hover.hovered
    signal toggled()
    signal deleteTapped()

    implicitHeight: content.implicitHeight + 18

    HoverHandler {
        id: hover
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.selected ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.07)
             : row.hovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.04)
             : "transparent"
        border.color: row.selected ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.2) : "transparent"
        border.width: row.selected ? 1 : 0
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 12

        AbstractButton {
            objectName: "tickBox"
            Accessible.name: row.selected ? "Untick " + row.title : "Tick " + row.title
            implicitWidth: contentItem.implicitWidth
            implicitHeight: contentItem.implicitHeight
            contentItem: SymbolIcon {
                name: row.selected ? "checkmark.square.fill" : "square"
                pointSize: 15
                color: row.selected ? Theme.orange : Theme.labelSecondary
            }
            onClicked: row.toggled()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 13
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            MeetingMetaLine {
                dateText: row.dateText
                durationText: row.durationText
                sizeText: row.sizeText
            }
        }
        AbstractButton {
            id: deleteControl
            objectName: "deleteControl"
            visible: opacity > 0
            opacity: row.hovered ? 1 : 0
            scale: row.hovered ? 1 : 0.85
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            Accessible.name: "Preview and delete"
            PlainToolTip { visible: deleteControl.hovered; text: "Preview and delete" }
            padding: 6
            background: Rectangle {
                radius: 6
                color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08)
            }
            contentItem: SymbolIcon {
                name: "trash"
                pointSize: 12
                color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.75)
            }
            onClicked: row.deleteTapped()
        }
    }
}
