import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Today
import Corvinta.Calendar

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// The home feed: the greeting, today's date and count, the New Meeting menu, the live
// recording and processing banners, today's upcoming and recorded meetings, or the empty state.
// The menu is gone while a recording runs or is starting, so no second start can be made.
//   TodayView { appState: root.appState; stageClock: root.stageClock }
Item {
    id: today
    required property AppState appState
    // Lives with the main window, so an estimate counts from the start of the stage.
    required property ProcessingStageClock stageClock
    // The shell shows the meeting sheet and the screen picker these ask for.
    signal meetingOpenRequested(string meetingId)
    signal screenPickerRequested()

    property string meetingToDelete: ""
    property string meetingToDeleteTitle: ""
    readonly property alias deleteDialog: deleteDialog
    readonly property alias feedModel: feed

    TodayFeedModel {
        id: feed
        objectName: "feedModel"
        appState: today.appState
    }

    AppBackground { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            ColumnLayout {
                spacing: 3
                Text {
                    objectName: "greeting"
                    text: feed.greeting
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: Theme.labelPrimary
                }
                Row {
                    spacing: 6
                    Text {
                        objectName: "dateText"
                        text: feed.dateText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.labelSecondary
                    }
                    Text {
                        visible: feed.countText.length > 0
                        text: "·"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.labelTertiary
                    }
                    Text {
                        objectName: "countText"
                        visible: feed.countText.length > 0
                        text: feed.countText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.orange
                    }
                }
            }
            Item { Layout.fillWidth: true }
            LiquidButtonStyle {
                id: newMeeting
                objectName: "newMeetingButton"
                visible: feed.canStartRecording
                isPrimary: true
                symbol: "plus.circle.fill"
                text: "New Meeting"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                onClicked: newMeetingMenu.popup(newMeeting, 0, newMeeting.height + 4)
                Menu {
                    id: newMeetingMenu
                    MenuItem {
                        objectName: "recordItem"
                        text: "Record"
                        onTriggered: today.screenPickerRequested()
                    }
                    MenuItem {
                        objectName: "importItem"
                        text: "Import Audio File"
                        onTriggered: importDialog.open()
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.borderSubtle }

        Flickable {
            id: scroll
            objectName: "feedScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: feedColumn.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: feedColumn
                x: 24
                y: 24
                width: scroll.width - 48
                spacing: 24

                Loader {
                    objectName: "liveBanner"
                    Layout.fillWidth: true
                    active: today.appState.isRecording
                    visible: active
                    sourceComponent: LiveRecordingBanner {
                        appState: today.appState
                        feed: feed
                    }
                }
                Loader {
                    objectName: "processingBannerLoader"
                    Layout.fillWidth: true
                    active: today.appState.activeProcessingTasks > 0
                    visible: active
                    sourceComponent: ProcessingBanner {
                        stageClock: today.stageClock
                        status: today.appState.processingStatus
                    }
                }

                component FeedSection: ColumnLayout {
                    id: section
                    property string title
                    property string icon
                    property alias model: rows.model
                    property bool done: false
                    Layout.fillWidth: true
                    spacing: 10
                    Row {
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: section.icon
                            pointSize: 11
                            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.7)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.title.toUpperCase()
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.6
                            color: Theme.labelTertiary
                        }
                    }
                    Repeater {
                        id: rows
                        GlassCard {
                            id: card
                            required property string meetingId
                            required property string title
                            required property string timeText
                            required property string excerpt
                            required property list<string> chipIcons
                            required property list<string> chipLabels
                            Layout.fillWidth: true
                            padding: 0
                            cornerRadius: 12
                            implicitHeight: meetingRow.implicitHeight
                            TodayMeetingRow {
                                id: meetingRow
                                objectName: "meetingRow"
                                width: card.width
                                meetingId: card.meetingId
                                title: card.title
                                timeText: card.timeText
                                excerpt: card.excerpt
                                chipIcons: card.chipIcons
                                chipLabels: card.chipLabels
                                done: section.done
                                onDeleteRequested: (id, title) => {
                                    today.meetingToDeleteTitle = title
                                    today.meetingToDelete = id
                                }
                            }
                            TapHandler { onTapped: today.meetingOpenRequested(card.meetingId) }
                            KeyPressTarget {
                                anchors.fill: parent
                                name: card.title
                                radius: card.cornerRadius
                                onActivated: today.meetingOpenRequested(card.meetingId)
                            }
                        }
                    }
                }

                FeedSection {
                    objectName: "upcomingSection"
                    visible: feed.upcoming.count > 0
                    title: "Upcoming"
                    icon: "clock.fill"
                    model: feed.upcoming
                }
                FeedSection {
                    objectName: "recordedSection"
                    visible: feed.past.count > 0
                    title: "Recorded Today"
                    icon: "checkmark.circle.fill"
                    model: feed.past
                    done: true
                }

                ColumnLayout {
                    objectName: "emptyState"
                    visible: feed.showsEmptyState
                    Layout.fillWidth: true
                    spacing: 10
                    Item { Layout.preferredHeight: 60 }
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "mic.fill"
                        pointSize: 28
                        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.45)
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 5
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: "Nothing recorded today"
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: Theme.labelSecondary
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: "Hit Record to capture your next meeting."
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.labelTertiary
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Import Audio File"
        fileMode: FileDialog.OpenFile
        nameFilters: ImportFormats.audioNameFilters
        currentFolder: ImportFormats.startFolder
        onAccepted: feed.importAudio(selectedFile)
    }

    AlertDialog {
        objectName: "recordingErrorAlert"
        title: "Recording Error"
        message: today.appState.recordingErrorMessage
        presented: message.length > 0
        onClosed: today.appState.recordingErrorMessage = ""
    }
    AlertDialog {
        objectName: "importErrorAlert"
        title: "Import Error"
        message: today.appState.importErrorMessage
        presented: message.length > 0
        onClosed: today.appState.importErrorMessage = ""
    }

    DeleteMeetingDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        meetingId: today.meetingToDelete
        meetingTitle: today.meetingToDeleteTitle
        presented: today.meetingToDelete.length > 0
        onConfirmed: feed.deleteMeeting(deleteDialog.meetingId)
        onClosed: today.meetingToDelete = ""
    }
}
