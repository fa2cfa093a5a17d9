import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.Meeting

// One screenshot at full size, shown in a sheet: "at " and its time, "Copy" (the image itself
// to the clipboard) and "Done". The file is decoded off the main thread; until it is (or for
// good, when it cannot be read) the view shows "Loading…" and "Copy" stays disabled.
// A screenshot of the meeting gives its file and time; an image of the visual walk its file
// alone, at time 0.
//   ScreenshotDetailView { imageFileURL: shot.imageFileURL; formattedTimestamp: shot.formattedTimestamp }
Item {
    id: detail
    property url imageFileURL
    property string formattedTimestamp: "0:00"
    readonly property bool loaded: picture.status === Image.Ready
    signal done()
    implicitWidth: 760
    implicitHeight: 480

    Item {
        id: header
        width: parent.width
        height: headline.implicitHeight + 32
        Text {
            id: headline
            objectName: "detailHeadline"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "at " + detail.formattedTimestamp
            textFormat: Text.PlainText
            font.pointSize: 13
            font.weight: Font.DemiBold
            color: Theme.labelPrimary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            LiquidButtonStyle {
                objectName: "copyImageButton"
                text: "Copy"
                symbol: "doc.on.doc"
                enabled: detail.loaded
                onClicked: Clipboard.copyImage(detail.imageFileURL)
            }
            LiquidButtonStyle {
                objectName: "doneButton"
                isPrimary: true
                text: "Done"
                onClicked: detail.done()
            }
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Theme.separator
    }
    Image {
        id: picture
        objectName: "detailImage"
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectFit
        // Decoded no larger than the screen needs.
        sourceSize.width: 2560
        sourceSize.height: 1600
        source: detail.imageFileURL
        visible: detail.loaded
    }
    Column {
        anchors.centerIn: picture
        visible: !detail.loaded
        spacing: 8
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
        Text {
            objectName: "loadingLabel"
            text: "Loading…"
            textFormat: Text.PlainText
            color: Theme.labelSecondary
        }
    }
}
