pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// One meeting of the home feed: title and start time, a two-line excerpt and, for recorded
// meetings, the meta chips. Hover tints it; a right click offers deletion.
//   TodayMeetingRow { title: ...; timeText: ...; excerpt: ...; done: true; chipLabels: [...] }
Item {
    id: row
    required property string meetingId
    required property string title
    required property string timeText
    required property string excerpt
    required property list<string> chipIcons
    required property list<string> chipLabels
    property bool done: false
    signal deleteRequested(string meetingId, string title)
    readonly property bool isHovered: hover.hovered
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: row.isHovered ? Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.025)
                             : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }
    Menu {
        id: menu
        DestructiveMenuItem {
            objectName: "deleteMeetingItem"
            text: "Delete Meeting"
            onTriggered: row.deleteRequested(row.meetingId, row.title)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: row.width - 32
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.labelPrimary
            }
            Text {
                text: row.timeText
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.labelTertiary
            }
        }
        Text {
            objectName: "excerpt"
            visible: row.excerpt.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 7
            text: row.excerpt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.2
            font.pixelSize: 13
            color: Theme.labelSecondary
        }
        Row {
            objectName: "chips"
            visible: row.done
            Layout.topMargin: 10
            spacing: 5
            Repeater {
                model: row.chipLabels.length
                MeetingMetaChip {
                    required property int index
                    icon: row.chipIcons[index]
                    label: row.chipLabels[index]
                }
            }
        }
    }
}
