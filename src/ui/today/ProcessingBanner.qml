import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Today

// While processing jobs run: the stage, the busy service's detail line, the segment counter,
// the queued count, the remaining-time estimate and a thin progress bar (a sweep while no
// fraction is known).
//   ProcessingBanner { stageClock: clock; status: appState.processingStatus }
GlassCard {
    id: banner
    required property ProcessingStageClock stageClock
    property string status: ""
    padding: 0
    cornerRadius: 12
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 32

    ProcessingBannerModel {
        id: model
        objectName: "bannerModel"
        stageClock: banner.stageClock
        status: banner.status
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: banner.width - 32
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: Theme.orange
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 0.35; duration: 900; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.35; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
                }
            }
            ColumnLayout {
                spacing: 1
                Text {
                    objectName: "stageLabel"
                    text: model.stageLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.labelPrimary
                }
                Text {
                    objectName: "detailText"
                    text: model.detailText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.labelSecondary
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "segmentChip"
                visible: model.segmentText.length > 0
                implicitWidth: segment.implicitWidth + 16
                implicitHeight: segment.implicitHeight + 6
                radius: height / 2
                color: Theme.orangeSoft
                Text {
                    id: segment
                    anchors.centerIn: parent
                    text: model.segmentText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.family: "monospace"
                    color: Theme.orange
                }
            }
            Rectangle {
                objectName: "queuedChip"
                visible: model.queuedText.length > 0
                implicitWidth: queued.implicitWidth + 16
                implicitHeight: queued.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.1)
                Text {
                    id: queued
                    anchors.centerIn: parent
                    text: model.queuedText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.labelSecondary
                }
            }
            Text {
                objectName: "etaText"
                visible: model.etaString.length > 0
                text: model.etaString
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                font.family: "monospace"
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.8)
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 5
            Rectangle {
                anchors.fill: parent
                radius: 3
                color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
            }
            Rectangle {
                objectName: "progressFill"
                visible: model.hasProgress
                height: 5
                radius: 3
                width: parent.width * model.progressValue
                Behavior on width { NumberAnimation { duration: 400; easing.type: Easing.InOutQuad } }
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Theme.orange }
                    GradientStop { position: 1.0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.7) }
                }
            }
            IndeterminateProgressBar {
                objectName: "sweep"
                visible: !model.hasProgress
                anchors.fill: parent
            }
        }
    }
}
