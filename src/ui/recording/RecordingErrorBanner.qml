import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// A recording that failed to start, with "Settings" when the desktop's sound settings can
// help.
//   RecordingErrorBanner { message: text; showsSettings: true; onOpenSettings: … }
Item {
    id: banner
    required property string message
    required property bool showsSettings
    signal openSettings()
    implicitHeight: card.implicitHeight
    implicitWidth: 360

    Rectangle {
        id: card
        x: 40
        width: banner.width - 80
        implicitHeight: row.implicitHeight + 24
        radius: 10
        color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.2)
        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 12
            spacing: 10
            SymbolIcon { name: "xmark.circle.fill"; pointSize: 12; color: Theme.red }
            Text {
                objectName: "errorMessage"
                Layout.fillWidth: true
                text: banner.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: 10
                color: Theme.labelPrimary
            }
            AbstractButton {
                objectName: "errorSettingsButton"
                visible: banner.showsSettings
                text: "Settings"
                onClicked: banner.openSettings()
                contentItem: Text {
                    text: "Settings"
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
                background: Item {}
            }
        }
    }
}
