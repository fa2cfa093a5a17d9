import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Recording

// The recording screen. Idle: the dimmed waveform and clock, the capture-mode picker with the
// microphone menu, "New Meeting", "Import Audio" and "Start Recording". Recording: the running
// clock, the live waveform, pause, stop and the screen pill, the device bar and the moving
// orbs. Banners for a detected meeting and for processing slide in above; a failed start
// shows under the dock. The display or window to sample is chosen in the screen picker.
//   RecordingView { appState: state }
Item {
    id: root
    required property AppState appState
    property bool showScreenPicker: false
    readonly property bool recording: appState.isRecording
    // The idle controls wait while a start is under way, whoever began it.
    readonly property bool starting: model.isStarting
    readonly property AudioRecordingService audio: appState.audioService
    readonly property alias viewModel: model

    RecordingViewModel {
        id: model
        objectName: "recordingViewModel"
        appState: root.appState
    }

    AnimatedOrbBackground {
        anchors.fill: parent
        isActive: root.recording
    }

    ColumnLayout {
        id: front
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }
        MeetingDetectedBanner {
            objectName: "meetingDetectedBanner"
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            visible: root.appState.meetingDetection.detectedMeetingApp.length > 0 && !root.recording
            enabled: !root.starting
            appName: root.appState.meetingDetection.detectedMeetingApp
            onRecordNow: model.recordNow()
            onDismiss: model.dismissDetection()
        }
        // Where the desktop keeps window titles to itself, detection says so instead of
        // silently finding nothing.
        Text {
            objectName: "detectionStatusNote"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 16
            visible: text.length > 0 && !root.recording
            text: root.appState.meetingDetection.detectionStatus
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: 10
            color: Theme.labelTertiary
        }
        RecordingProcessingBanner {
            objectName: "processingBanner"
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            visible: root.appState.activeProcessingTasks > 0
            appState: root.appState
        }

        // The central column.
        ColumnLayout {
            id: content
            Layout.fillWidth: true
            spacing: 32

            Column {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Text {
                    id: clock
                    objectName: "clock"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: model.formattedDuration
                    textFormat: Text.PlainText
                    font.pixelSize: 72
                    font.weight: Font.Thin
                    color: root.recording ? Theme.labelPrimary : Theme.labelTertiary
                }
                Text {
                    objectName: "statusLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: model.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: Theme.labelSecondary
                }
            }

            WaveformView {
                id: waveform
                objectName: "waveform"
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                Layout.leftMargin: 60
                Layout.rightMargin: 60
                audioLevels: root.audio.audioLevels
                accentColor: root.recording ? Theme.accent : Theme.labelSecondary
                barCount: 80
                opacity: root.recording ? 1.0 : 0.4
                Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
            }

            CaptureModePicker {
                objectName: "captureModePicker"
                Layout.alignment: Qt.AlignHCenter
                visible: !root.recording
                enabled: !root.starting
                opacity: enabled ? 1.0 : 0.5
                viewModel: model
            }

            LiquidButtonStyle {
                id: newMeeting
                objectName: "newMeetingButton"
                Layout.alignment: Qt.AlignHCenter
                visible: !root.recording
                enabled: !root.starting
                isPrimary: true
                symbol: "plus.circle.fill"
                text: "New Meeting"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                leftPadding: 20
                rightPadding: 20
                topPadding: 12
                bottomPadding: 12
                onClicked: newMeetingMenu.open()
                Menu {
                    id: newMeetingMenu
                    objectName: "newMeetingMenu"
                    y: newMeeting.height
                    MenuItem {
                        objectName: "menuRecord"
                        text: "Record"
                        onTriggered: root.openPicker()
                    }
                    MenuItem {
                        objectName: "menuImport"
                        text: "Import Audio File"
                        onTriggered: importDialog.open()
                    }
                }
            }

            // The control dock.
            GlassDockModifier {
                id: dock
                objectName: "controlDock"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: controls.implicitWidth + 2 * padding
                Layout.preferredHeight: controls.implicitHeight + 2 * padding
                Row {
                    id: controls
                    anchors.centerIn: parent
                    spacing: 24
                    LiquidButtonStyle {
                        objectName: "pauseButton"
                        visible: root.recording
                        anchors.verticalCenter: parent.verticalCenter
                        width: 54; height: 54
                        symbol: root.audio.isPaused ? "play.fill" : "pause.fill"
                        text: ""
                        Accessible.name: root.audio.isPaused ? "Resume" : "Pause"
                        font.pixelSize: 20
                        onClicked: model.togglePause()
                    }
                    LiquidButtonStyle {
                        objectName: "stopButton"
                        visible: root.recording
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64; height: 64
                        symbol: "stop.fill"
                        text: ""
                        Accessible.name: "Stop"
                        font.pixelSize: 20
                        onClicked: model.stop()
                        contentItem: SymbolIcon {
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            name: "stop.fill"
                            pointSize: 16
                            font.weight: Font.Black
                            color: Theme.red
                        }
                    }
                    ScreenCapturePill {
                        objectName: "screenCapturePill"
                        visible: root.recording
                        anchors.verticalCenter: parent.verticalCenter
                        appState: root.appState
                        viewModel: model
                        onAddScreen: root.showScreenPicker = true
                    }
                    LiquidButtonStyle {
                        objectName: "importAudioButton"
                        visible: !root.recording
                        enabled: !root.starting
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "arrow.down.doc"
                        text: "Import Audio"
                        onClicked: importDialog.open()
                    }
                    LiquidButtonStyle {
                        objectName: "startRecordingButton"
                        visible: !root.recording
                        enabled: !root.starting
                        anchors.verticalCenter: parent.verticalCenter
                        isPrimary: true
                        symbol: model.isMicrophoneMode ? "mic.fill" : "speaker.wave.3.fill"
                        text: "Start Recording"
                        font.pixelSize: 13
                        font.bold: true
                        onClicked: {
                            model.prepareStart()
                            root.openPicker()
                        }
                    }
                }
            }

            RecordingErrorBanner {
                objectName: "errorBanner"
                Layout.fillWidth: true
                visible: root.appState.recordingErrorMessage.length > 0
                message: root.appState.recordingErrorMessage
                showsSettings: model.showsSoundSettings
                onOpenSettings: model.openSoundSettings()
            }
            Text {
                objectName: "importError"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: model.importError.length > 0
                text: model.importError
                textFormat: Text.PlainText
                font.pointSize: 9
                color: Theme.red
            }
        }

        Item { Layout.fillHeight: true }
        DeviceStatusBar {
            objectName: "deviceStatusBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 32
            visible: root.recording
            viewModel: model
        }
    }

    function openPicker() {
        showScreenPicker = true
    }

    ModalSheet {
        id: pickerSheet
        objectName: "screenPickerSheet"
        minimumWidth: 520
        minimumHeight: 560
        presented: root.showScreenPicker
        onClosed: root.showScreenPicker = false
        onAboutToShow: pickerView.show()
        ScreenPickerView {
            id: pickerView
            objectName: "screenPicker"
            anchors.fill: parent
            appState: root.appState
            onPicked: (picker, skip) => {
                model.answerPicker(picker, skip)
                root.showScreenPicker = false
            }
        }
    }
    readonly property alias screenPicker: pickerView
    readonly property alias screenPickerSheet: pickerSheet

    FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Import Audio File"
        fileMode: FileDialog.OpenFile
        nameFilters: ImportFormats.audioNameFilters
        currentFolder: ImportFormats.startFolder
        onAccepted: model.importChosen(selectedFile)
    }
}
