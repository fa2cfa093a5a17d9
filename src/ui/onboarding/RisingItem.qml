pragma ComponentBehavior: Bound
import QtQuick

// An item that fades in while rising `rise` points into place when it is made.
Item {
    id: item
    property real rise: 8
    property real offset: rise
    opacity: 0
    transform: Translate { y: item.offset }
    Component.onCompleted: entrance.start()
    ParallelAnimation {
        id: entrance
        NumberAnimation { target: item; property: "opacity"; to: 1; duration: 350; easing.type: Easing.OutQuad }
        NumberAnimation { target: item; property: "offset"; to: 0; duration: 420; easing.type: Easing.OutBack }
    }
}
