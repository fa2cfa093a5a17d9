pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Settings

// The meeting storage section: the three statistics, the sort menu with the delete actions,
// and the list of every meeting (or the empty placeholder). The settings screen hosts the
// confirmations and the delete preview this section asks for.
ColumnLayout {
    id: section
    required property MeetingStorageModel storage
    signal deleteSelectedRequested()
    signal clearAllRequested()
    signal previewRequested(string meetingId)

    spacing: 14

    SettingsSectionHeader {
        icon: "internaldrive"
        title: "Meetings & Storage"
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 12
        StatChip {
            objectName: "meetingsChip"
            value: section.storage.meetingCount.toString()
            label: "Meetings"
        }
        StatChip {
            objectName: "durationChip"
            value: section.storage.totalDurationText
            label: "Total Duration"
        }
        StatChip {
            objectName: "storageChip"
            value: section.storage.totalStorageText
            label: "Audio Storage"
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 10
        ComboBox {
            objectName: "sortMenu"
            Layout.preferredWidth: 130
            model: section.storage.sortOrderTexts
            currentIndex: section.storage.sortOrder
            Accessible.name: "Sort by"
            onActivated: index => section.storage.sortOrder = index
        }
        Item { Layout.fillWidth: true }
        TintedLabelButton {
            objectName: "deleteSelectedButton"
            visible: section.storage.selectionCount > 0
            symbol: "trash"
            text: "Delete " + section.storage.selectionCount
            labelColor: Theme.red
            onClicked: section.deleteSelectedRequested()
        }
        TintedLabelButton {
            objectName: "clearAllButton"
            visible: section.storage.meetingCount > 0
            text: "Clear All"
            labelColor: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
            onClicked: section.clearAllRequested()
        }
    }

    Item {
        objectName: "emptyStorage"
        visible: section.storage.meetingCount === 0
        Layout.fillWidth: true
        implicitHeight: emptyColumn.implicitHeight + 80
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "tray"
                pointSize: 28
                color: Theme.labelTertiary
            }
            Text {
                text: "No meetings yet"
                textFormat: Text.PlainText
                font.pointSize: 13
                color: Theme.labelSecondary
            }
        }
    }

    Rectangle {
        visible: section.storage.meetingCount > 0
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        implicitHeight: Math.min(380, list.contentHeight + 12)
        radius: 12
        color: Theme.material
        border.color: Theme.borderSubtle
        border.width: 0.75
        clip: true

        ListView {
            id: list
            objectName: "storageList"
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            model: section.storage
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            delegate: MeetingStorageRow {
                width: ListView.view.width
                onToggled: section.storage.toggle(meetingId)
                onDeleteTapped: section.previewRequested(meetingId)
            }
        }
    }
}
