pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Calendar

// Every meeting of one day, earliest first, whatever the search text: a click (or a key once
// Tab has reached it) opens one, a right click offers its deletion.
//   DayMeetingsPopover { screen: calendar; julianDay: day }
Popup {
    id: popover
    required property CalendarScreenModel screen
    property int julianDay: 0
    signal meetingOpened(string meetingId)
    signal deleteRequested(string meetingId, string title)
    width: 260
    padding: 0
    // Opened from the keyboard, Tab goes on inside it.
    focus: true
    background: GlassCardModifier { cornerRadius: 10; elevated: true }

    contentItem: Column {
        Text {
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 8
            text: popover.screen.popoverHeading(popover.julianDay)
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Rectangle { width: popover.width; height: 1; color: Theme.separator }
        ListView {
            objectName: "popoverList"
            width: popover.width
            height: Math.min(contentHeight, 300)
            clip: true
            interactive: contentHeight > 300
            ScrollBar.vertical: ScrollBar { policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            model: DayMeetingsModel { screen: popover.screen; julianDay: popover.julianDay }
            delegate: meetingRow
        }
    }

    Component {
        id: meetingRow
        Item {
            id: row
            required property string meetingId
            required property string title
            required property string timeText
            width: ListView.view.width
            height: 52
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Theme.accent
                }
                Column {
                    spacing: 1
                    Text {
                        width: popover.width - 60
                        text: row.title
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.labelPrimary
                        elide: Text.ElideRight
                    }
                    Text {
                        text: row.timeText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.labelSecondary
                    }
                }
            }
            Rectangle {
                x: 40
                anchors.bottom: parent.bottom
                width: parent.width - 40
                height: 1
                color: Theme.separator
            }
            function open() {
                popover.meetingOpened(row.meetingId)
                popover.close()
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: row.open()
            }
            KeyPressTarget {
                anchors.fill: parent
                anchors.margins: 2
                name: row.title
                radius: 6
                onActivated: row.open()
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: rowMenu.popup()
            }
            Menu {
                id: rowMenu
                DestructiveMenuItem {
                    text: "Delete Meeting"
                    onTriggered: popover.deleteRequested(row.meetingId, row.title)
                }
            }
        }
    }
}
