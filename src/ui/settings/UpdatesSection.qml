import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Settings
import Corvinta.State

// The updates section: the current version with the check's status line, the offer of a
// newer version with its release notes and "Download", and the check button. The service
// outlives the screen, so a check started here shows its outcome at the next opening.
ColumnLayout {
    id: section
    required property UpdateService updateService
    readonly property bool checking: updateService.state === UpdateService.Checking

    spacing: 14

    // The section stands 24 in; its header a further 24 of its own, further in than the card.
    SettingsSectionHeader {
        Layout.leftMargin: 24
        icon: "arrow.down.circle"
        title: "Updates"
    }
    SettingsCard {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 12
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: "Current version"
                    textFormat: Text.PlainText
                    font.pointSize: 11
                    font.weight: Font.Medium
                    color: Theme.labelPrimary
                }
                Text {
                    objectName: "updateStatusLine"
                    Layout.fillWidth: true
                    text: section.updateService.statusDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 10
                    color: Theme.labelSecondary
                }
            }
            Text {
                objectName: "currentVersionLabel"
                text: "v" + section.updateService.currentVersion
                textFormat: Text.PlainText
                font.pointSize: 10
                font.family: "monospace"
                color: Theme.labelSecondary
            }
        }

        SettingsDivider {
            visible: offerRow.visible
        }
        RowLayout {
            id: offerRow
            objectName: "updateOfferRow"
            visible: section.updateService.state === UpdateService.UpdateAvailable
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                name: "sparkles"
                pointSize: 13
                color: Theme.orange
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "updateOfferTitle"
                    Layout.fillWidth: true
                    text: "Version " + section.updateService.offer.latest + " is available"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.labelPrimary
                }
                Text {
                    objectName: "updateReleaseNotes"
                    Layout.fillWidth: true
                    visible: section.updateService.offer.releaseNotes.length > 0
                    text: section.updateService.offer.releaseNotes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 10
                    color: Theme.labelSecondary
                }
            }
            LiquidButtonStyle {
                objectName: "downloadButton"
                Layout.alignment: Qt.AlignTop
                isPrimary: true
                text: "Download"
                onClicked: section.updateService.openDownload()
            }
        }

        SettingsDivider {}
        ItemDelegate {
            id: checkButton
            objectName: "checkForUpdatesButton"
            Layout.fillWidth: true
            enabled: !section.checking
            leftPadding: 16
            rightPadding: 16
            topPadding: 12
            bottomPadding: 12
            background: Item {}
            readonly property string labelText: section.checking ? "Checking…" : "Check for Updates"
            Accessible.name: labelText
            contentItem: RowLayout {
                spacing: 10
                BusyIndicator {
                    objectName: "checkingIndicator"
                    visible: section.checking
                    running: visible
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                SymbolIcon {
                    visible: !section.checking
                    name: "arrow.clockwise"
                    pointSize: 13
                    color: Theme.labelPrimary
                }
                Text {
                    text: checkButton.labelText
                    textFormat: Text.PlainText
                    font.pointSize: 11
                    font.weight: Font.Medium
                    color: Theme.labelPrimary
                    opacity: checkButton.enabled ? 1.0 : 0.5
                }
                Item { Layout.fillWidth: true }
            }
            onClicked: section.updateService.check()
        }
    }
}
