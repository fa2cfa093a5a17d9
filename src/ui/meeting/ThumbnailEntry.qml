import QtQuick
import Corvinta.Design
import Corvinta.State

// One entry of the screen-capture strip: the thumbnail, outlined in orange while current.
//   ThumbnailEntry { modelData: shot; index: 2; current: true; onTapped: ... }
Item {
    id: entry
    required property meetingScreenshot modelData
    required property int index
    property bool current: false
    readonly property alias thumbnail: thumb
    signal tapped()
    objectName: "thumbnail" + index
    width: thumb.implicitWidth
    height: thumb.implicitHeight

    ScreenshotThumbnail {
        id: thumb
        shot: entry.modelData
    }
    Rectangle {
        objectName: "currentOutline"
        width: 160
        height: 90
        radius: 6
        color: "transparent"
        border.color: Theme.orange
        border.width: entry.current ? 2.5 : 0
    }
    TapHandler { onTapped: entry.tapped() }
}
