import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One image of the visual walk: the screenshot in a rounded 280-point panel with its caption
// below; a click opens it at full size. Only a file inside the meeting's own screenshot folder
// (links resolved) is read (`accepted`); any other keeps the spinner.
//   VisualWalkImageBlock { imageURL: segment.url; caption: segment.caption; accepted: segment.accepted }
Column {
    id: block
    property url imageURL
    property string caption
    property bool accepted: false
    property bool isFullscreen: false
    readonly property bool loaded: picture.status === Image.Ready
    spacing: 8
    topPadding: 8
    bottomPadding: 8

    Item {
        id: panel
        objectName: "imagePanel"
        width: block.width
        height: 280
        SoftShadow { anchors.fill: parent; surfaceRadius: 10; shadowRadius: 6; offsetY: 3; shadowColor: Qt.rgba(0, 0, 0, 0.12) }
        Rectangle { anchors.fill: parent; radius: 10; color: Theme.cardBackground }
        Image {
            id: picture
            anchors.fill: parent
            asynchronous: true
            cache: false
            fillMode: Image.PreserveAspectFit
            sourceSize.height: 560
            source: block.accepted ? block.imageURL : ""
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: !block.loaded
            running: visible
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 0.5
            border.color: Theme.borderSubtle
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: block.isFullscreen = true
            PlainToolTip {
                visible: area.containsMouse
                delay: 600
                text: "Click to view full size"
            }
        }
    }
    Text {
        objectName: "imageCaption"
        width: block.width
        leftPadding: 4
        rightPadding: 4
        text: block.caption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 12
        font.italic: true
        color: Theme.labelSecondary
    }

    ScreenshotDetailSheet {
        presented: block.isFullscreen
        onClosed: block.isFullscreen = false
        imageFileURL: block.accepted ? block.imageURL : ""
        formattedTimestamp: "0:00"
    }
}
