pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// One on-device model in the model step: icon tile, name and size, the status badge
// ("Queued", the percentage, "Ready", "Failed"), and while it downloads a progress bar with
// the bytes received. A failed model offers "Retry" in its row.
//   ModelProgressRow { name: "Orbly Voice"; icon: "waveform"; model: manager.transcriptionModel }
Item {
    id: row
    required property string name
    required property string icon
    required property modelInfo model
    // Enabled while nothing downloads.
    property bool retryEnabled: true
    signal retryRequested()

    readonly property int status: model.status
    readonly property bool downloading: status === ModelKinds.Downloading
    readonly property color statusColor: status === ModelKinds.Downloading ? OnboardingPalette.accent
                                       : status === ModelKinds.Ready ? OnboardingPalette.systemGreen
                                       : status === ModelKinds.Error ? OnboardingPalette.systemRed
                                       : OnboardingPalette.white(0.38)
    // Truncated towards zero: 0.999 is 99 %.
    readonly property string percentText: Math.floor(Math.max(0, Math.min(1, model.downloadProgress)) * 100) + "%"
    readonly property string detail: model.formattedDownloadDetail

    implicitHeight: content.implicitHeight + 28
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 13
        color: OnboardingPalette.white(0.07)
        border.width: 1
        border.color: OnboardingPalette.white(0.1)
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            Layout.alignment: Qt.AlignVCenter
            radius: 10
            color: OnboardingPalette.faded(row.statusColor, 0.18)
            Behavior on color { ColorAnimation { duration: 300 } }
            SymbolIcon {
                anchors.centerIn: parent
                name: row.icon
                pointSize: 12
                font.weight: Font.DemiBold
                color: row.statusColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    text: row.name
                    textFormat: Text.PlainText
                    font.pointSize: 11
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Item { Layout.fillWidth: true }
                ChipButton {
                    objectName: "rowRetry"
                    visible: row.status === ModelKinds.Error
                    enabled: row.retryEnabled
                    text: "Retry"
                    fontSize: 8.5
                    topPadding: 3
                    bottomPadding: 3
                    leftPadding: 9
                    rightPadding: 9
                    fill: OnboardingPalette.white(0.12)
                    onClicked: row.retryRequested()
                }
                SymbolIcon {
                    visible: row.status === ModelKinds.Ready || row.status === ModelKinds.Error
                    name: row.status === ModelKinds.Ready ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                    pointSize: 9
                    color: row.statusColor
                }
                Text {
                    objectName: "rowStatus"
                    text: row.status === ModelKinds.NotDownloaded ? "Queued"
                        : row.downloading ? row.percentText
                        : row.status === ModelKinds.Ready ? "Ready" : "Failed"
                    textFormat: Text.PlainText
                    font.pointSize: 9
                    font.weight: row.status === ModelKinds.NotDownloaded ? Font.Medium : Font.DemiBold
                    color: row.status === ModelKinds.NotDownloaded ? OnboardingPalette.white(0.32)
                         : row.downloading ? OnboardingPalette.percentOrange : row.statusColor
                }
            }
            // The model's size until its download reports what it received.
            Text {
                objectName: "modelSize"
                visible: !row.downloading || row.detail.length === 0
                Layout.fillWidth: true
                Layout.topMargin: -4
                text: row.model.sizeDescription
                textFormat: Text.PlainText
                font.pointSize: 8.5
                color: OnboardingPalette.white(0.38)
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "progressBar"
                visible: row.downloading
                Layout.fillWidth: true
                Layout.preferredHeight: 4
                radius: 2
                color: OnboardingPalette.white(0.1)
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, row.model.downloadProgress))
                    height: parent.height
                    radius: 2
                    color: OnboardingPalette.accent
                    Behavior on width { NumberAnimation { duration: 250 } }
                }
            }
            Text {
                objectName: "downloadDetail"
                visible: row.downloading && row.detail.length > 0
                text: row.detail
                textFormat: Text.PlainText
                font.pointSize: 8
                color: OnboardingPalette.white(0.55)
            }
        }
    }
}
