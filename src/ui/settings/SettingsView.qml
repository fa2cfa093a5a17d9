import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Settings

// The settings sheet: a title bar with "Done" over the updates, notifications, profile and
// storage sections, with the confirmations and the delete preview those sections ask for.
// Made anew at each opening, so the profile is read again and every dialog flag, the ticks,
// the order and the preview start afresh.
//   ModalSheet { SettingsView { anchors.fill: parent; appState: root.appState } }
Rectangle {
    id: root
    required property AppState appState

    property bool showBulkDeleteAlert: false
    property bool showClearAllAlert: false
    property bool showResetTourAlert: false
    property storagePreview previewMeeting
    readonly property bool previewing: previewMeeting.meetingId.length > 0

    // Closes the sheet that holds the screen.
    function dismiss() { ViewEnvironment.dismiss() }

    color: Theme.windowBackground
    implicitWidth: 640
    implicitHeight: 520

    SettingsViewModel {
        id: settingsModel
        appState: root.appState
    }
    MeetingStorageModel {
        id: storage
        appState: root.appState
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: titleBar.implicitHeight + 32
            color: Theme.material
            RowLayout {
                id: titleBar
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 16
                anchors.bottomMargin: 16
                Text {
                    text: "Settings"
                    textFormat: Text.PlainText
                    font.pointSize: 20
                    font.bold: true
                    color: Theme.labelPrimary
                }
                Item { Layout.fillWidth: true }
                LiquidButtonStyle {
                    objectName: "doneButton"
                    isPrimary: true
                    text: "Done"
                    onClicked: root.dismiss()
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ScrollView {
            id: scroll
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 28

                UpdatesSection {
                    objectName: "updatesSection"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    updateService: root.appState.updateService
                }
                SettingsDivider { leadingInset: 24; trailingInset: 24 }
                NotificationsSection {
                    objectName: "notificationsSection"
                    Layout.fillWidth: true
                    model: settingsModel
                }
                SettingsDivider { leadingInset: 24; trailingInset: 24 }
                ProfileSection {
                    objectName: "profileSection"
                    Layout.fillWidth: true
                    model: settingsModel
                    onRetakeRequested: root.showResetTourAlert = true
                }
                SettingsDivider { leadingInset: 24; trailingInset: 24 }
                StorageSection {
                    objectName: "storageSection"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 20
                    storage: storage
                    onDeleteSelectedRequested: root.showBulkDeleteAlert = true
                    onClearAllRequested: {
                        storage.beginClearAll()
                        root.showClearAllAlert = true
                    }
                    onPreviewRequested: meetingId => root.previewMeeting = storage.preview(meetingId)
                }
            }
        }
    }

    ConfirmationDialog {
        objectName: "deleteSelectedDialog"
        presented: root.showBulkDeleteAlert
        onClosed: root.showBulkDeleteAlert = false
        title: storage.deleteSelectedTitle
        message: "Audio files and transcripts will be permanently deleted."
        confirmText: "Delete"
        onConfirmed: storage.deleteSelected()
    }
    ConfirmationDialog {
        objectName: "deleteAllDialog"
        presented: root.showClearAllAlert
        onClosed: {
            root.showClearAllAlert = false
            storage.cancelClearAll()
        }
        title: storage.clearAllTitle
        message: "All meetings, audio files, and transcripts will be permanently deleted."
        confirmText: "Delete All"
        onConfirmed: storage.confirmClearAll()
    }
    ConfirmationDialog {
        objectName: "retakeTourDialog"
        presented: root.showResetTourAlert
        onClosed: root.showResetTourAlert = false
        title: "Retake the onboarding tour?"
        // A stored profile is replaced by the tour's new answers: say so before it happens.
        message: settingsModel.profileName.length > 0 || settingsModel.profileUseCases.length > 0
                 ? "The feature walkthrough will start again when Settings closes. Your saved name and use cases will be replaced by the answers you give in the tour."
                 : "The feature walkthrough will start again when Settings closes."
        confirmText: "Retake Tour"
        destructive: false
        onConfirmed: {
            settingsModel.retakeTour()
            root.dismiss()
        }
    }
    ModalSheet {
        id: previewSheet
        objectName: "deletePreviewSheet"
        presented: root.previewing
        onClosed: root.previewMeeting = storage.preview("")
        width: 460
        height: previewContent.implicitHeight
        minimumWidth: 460
        minimumHeight: 0
        MeetingDeletePreview {
            id: previewContent
            anchors.fill: parent
            meeting: root.previewMeeting
            onCancelRequested: previewSheet.close()
            onDeleteRequested: {
                storage.deleteFromPreview(root.previewMeeting.meetingId)
                previewSheet.close()
            }
        }
    }
}
