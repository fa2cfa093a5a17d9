import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// A 160 × 90 preview of one screenshot with its time below. The file is decoded off the main
// thread at the preview's size (twice over for sharp high-density screens), never whole, so a
// long strip of screenshots stays small in memory. A missing or unreadable file keeps the
// small spinner.
//   ScreenshotThumbnail { shot: meeting.screenshots[0] }
Column {
    id: thumbnail
    required property meetingScreenshot shot
    readonly property bool loaded: picture.status === Image.Ready
    readonly property alias image: picture
    spacing: 5

    Item {
        width: 160
        height: 90
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Theme.cardBackground
        }
        ClippedContent {
            anchors.fill: parent
            radius: 6
            Image {
                id: picture
                objectName: "thumbnailImage"
                anchors.fill: parent
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 320
                sourceSize.height: 180
                source: thumbnail.shot.imageFileURL
            }
        }
        BusyIndicator {
            objectName: "thumbnailSpinner"
            anchors.centerIn: parent
            visible: !thumbnail.loaded
            running: visible
            scale: 0.6
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "transparent"
            border.width: 0.5
            border.color: Qt.rgba(Theme.separator.r, Theme.separator.g, Theme.separator.b, 0.6)
        }
    }
    Text {
        objectName: "thumbnailTime"
        anchors.horizontalCenter: parent.horizontalCenter
        text: thumbnail.shot.formattedTimestamp
        textFormat: Text.PlainText
        font.pointSize: 10
        color: Theme.labelTertiary
    }
}
