import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Settings

// The notifications section: the notes-ready and meeting-ended switches and, while the
// latter is on, the silence threshold. Each control stores its setting at once.
ColumnLayout {
    id: section
    required property SettingsViewModel model

    spacing: 14

    // The section stands 24 in; its header a further 24 of its own, further in than the card.
    SettingsSectionHeader {
        Layout.leftMargin: 24
        icon: "bell.badge.fill"
        title: "Notifications"
    }
    SettingsCard {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24

        SettingsToggleRow {
            objectName: "notesReadyRow"
            title: "Notes ready"
            detail: "Notify when transcription and summary are complete"
            checked: section.model.notifyWhenNotesReady
            onToggled: section.model.notifyWhenNotesReady = checked
        }
        SettingsDivider {}
        SettingsToggleRow {
            objectName: "meetingEndedRow"
            title: "Meeting ended?"
            detail: "Ask if meeting has ended after audio is silent"
            checked: section.model.silenceDetectionEnabled
            onToggled: section.model.silenceDetectionEnabled = checked
        }
        SettingsDivider {
            visible: thresholdRow.visible
        }
        RowLayout {
            id: thresholdRow
            objectName: "silenceThresholdRow"
            visible: section.model.silenceDetectionEnabled
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: "Silence threshold"
                textFormat: Text.PlainText
                font.pointSize: 11
                color: Theme.labelSecondary
            }
            ComboBox {
                id: minutes
                objectName: "silenceThresholdMenu"
                readonly property var choices: section.model.silenceMinuteChoices
                model: choices.map(m => m + " min")
                // The minutes the reminder waits for: a stored value out of range shows as the
                // value it is clamped to, one outside the menu as it is.
                currentIndex: choices.indexOf(section.model.effectiveSilenceMinutes)
                displayText: currentIndex >= 0 ? currentText : section.model.effectiveSilenceMinutes + " min"
                implicitContentWidthPolicy: ComboBox.WidestText
                Accessible.name: "Silence threshold"
                onActivated: index => section.model.silenceMinutes = choices[index]
            }
        }
    }
}
