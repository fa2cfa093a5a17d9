import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// The profile and onboarding section: the name and use cases saved by the feature tour, and
// the row that starts the tour again (asking first).
ColumnLayout {
    id: section
    required property SettingsViewModel model
    signal retakeRequested()

    spacing: 14

    // The section stands 24 in; its header a further 24 of its own, further in than the card.
    SettingsSectionHeader {
        Layout.leftMargin: 24
        icon: "person.crop.circle"
        title: "Profile & Onboarding"
    }
    SettingsCard {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12
            SettingsIconTile {
                symbol: "person.fill"
                fillOpacity: 0.12
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "profileName"
                    readonly property bool hasName: section.model.profileName.length > 0
                    Layout.fillWidth: true
                    text: hasName ? section.model.profileName : "No name set"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pointSize: 11
                    font.weight: Font.Medium
                    color: hasName ? Theme.labelPrimary : Theme.labelSecondary
                }
                Text {
                    text: "Saved from onboarding"
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    color: Theme.labelSecondary
                }
            }
        }

        SettingsDivider {
            visible: useCasesRow.visible
        }
        RowLayout {
            id: useCasesRow
            objectName: "useCasesRow"
            visible: section.model.profileUseCases.length > 0
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12
            SettingsIconTile {
                Layout.alignment: Qt.AlignTop
                symbol: "list.bullet"
                fillOpacity: 0.08
                symbolOpacity: 0.75
                symbolSize: 12
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                Text {
                    text: "Use cases"
                    textFormat: Text.PlainText
                    font.pointSize: 11
                    font.weight: Font.Medium
                    color: Theme.labelPrimary
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: section.model.profileUseCases
                        delegate: Rectangle {
                            required property string modelData
                            implicitWidth: Math.max(100, chipText.implicitWidth + 18)
                            implicitHeight: chipText.implicitHeight + 8
                            radius: height / 2
                            color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
                            border.color: Theme.borderSubtle
                            border.width: 0.75
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 18)
                                text: parent.modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: 10
                                font.weight: Font.Medium
                                color: Theme.labelSecondary
                            }
                        }
                    }
                }
            }
        }

        SettingsDivider {}
        ItemDelegate {
            objectName: "retakeTourButton"
            Layout.fillWidth: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 12
            bottomPadding: 12
            background: Item {}
            Accessible.name: "Retake onboarding tour"
            contentItem: RowLayout {
                spacing: 10
                SymbolIcon {
                    name: "arrow.counterclockwise"
                    pointSize: 13
                    color: Theme.labelPrimary
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        text: "Retake onboarding tour"
                        textFormat: Text.PlainText
                        font.pointSize: 11
                        font.weight: Font.Medium
                        color: Theme.labelPrimary
                    }
                    Text {
                        text: "Replay the feature walkthrough from the beginning"
                        textFormat: Text.PlainText
                        font.pointSize: 10
                        color: Theme.labelSecondary
                    }
                }
            }
            onClicked: section.retakeRequested()
        }
    }
}
