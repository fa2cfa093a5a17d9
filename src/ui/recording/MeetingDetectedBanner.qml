import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// The offer to record a meeting application that was just recognised.
//   MeetingDetectedBanner { appName: "Zoom"; onRecordNow: …; onDismiss: … }
Item {
    id: banner
    required property string appName
    signal recordNow()
    signal dismiss()
    implicitHeight: card.implicitHeight
    implicitWidth: card.implicitWidth + 80

    Rectangle {
        id: card
        x: 40
        width: banner.width - 80
        implicitWidth: row.implicitWidth + 24
        implicitHeight: row.implicitHeight + 24
        radius: 10
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.2)
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            SymbolIcon { name: "video.circle.fill"; pointSize: 15; color: Theme.accent }
            Column {
                spacing: 2
                Text {
                    objectName: "detectedTitle"
                    text: banner.appName + " detected"
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.labelPrimary
                }
                Text {
                    text: "Want to record this meeting?"
                    textFormat: Text.PlainText
                    font.pointSize: 9
                    color: Theme.labelSecondary
                }
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "recordNowButton"
                text: "Record Now"
                onClicked: banner.recordNow()
                contentItem: Text {
                    text: "Record Now"
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.bold: true
                    color: Theme.accent
                }
                background: Item {}
            }
            AbstractButton {
                objectName: "dismissDetectionButton"
                Accessible.name: "Dismiss"
                onClicked: banner.dismiss()
                contentItem: SymbolIcon { name: "xmark"; pointSize: 10; font.weight: Font.DemiBold; color: Theme.labelTertiary }
                background: Item {}
            }
        }
    }
}
