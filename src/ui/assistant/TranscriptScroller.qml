import QtQuick
import QtQuick.Controls

// Keeps a chat transcript's end in sight. scrollSoon() moves the list to its end, animated or at
// once, after the rows have taken the latest change in; from then on the list stays at its end
// while its content changes height (a bubble laid out again, the streaming bubble giving way to
// the stored answer, a narrower window) until the user scrolls it by hand: dragged, flicked,
// wheeled or by its scroll bar. Brought back to the end by the user, it follows again.
//   ListView { id: transcript; ScrollBar.vertical: ScrollBar { } }
//   TranscriptScroller { id: scroller; list: transcript; duration: 180 }
//   scroller.scrollSoon(true)
Item {
    id: scroller
    required property ListView list
    property int duration: 180
    // Whether the list is kept at its end.
    property bool followsEnd: true
    // An animated scroll to the end is under way.
    readonly property alias scrolling: animation.running

    visible: false

    function endY(): real {
        return Math.max(list.originY - list.topMargin,
                        list.originY + list.contentHeight + list.bottomMargin - list.height)
    }
    function atEnd(): bool {
        return list.contentY >= endY() - 1
    }
    function scrollToEnd(animated: bool) {
        list.forceLayout()
        followsEnd = true
        animation.stop()
        if (animated) {
            animation.to = endY()
            animation.start()
        } else {
            list.contentY = endY()
        }
    }
    function scrollSoon(animated: bool) {
        later.animated = animated
        later.restart()
    }
    // Back to the end when the content moved it away; a running animation ends there itself.
    function keepAtEnd() {
        if (followsEnd && !list.moving && !animation.running && Math.abs(list.contentY - endY()) >= 0.5)
            list.contentY = endY()
    }

    NumberAnimation {
        id: animation
        target: scroller.list
        property: "contentY"
        duration: scroller.duration
        easing.type: Easing.OutQuad
        onFinished: scroller.keepAtEnd()
    }
    // Scrolls once the rows have taken the change in.
    Timer {
        id: later
        property bool animated: false
        interval: 0
        onTriggered: scroller.scrollToEnd(animated)
    }
    Connections {
        target: scroller.list
        function onContentHeightChanged() { scroller.keepAtEnd() }
        function onOriginYChanged() { scroller.keepAtEnd() }
        function onHeightChanged() { scroller.keepAtEnd() }
        function onMovementStarted() {
            animation.stop()
            later.stop()
            scroller.followsEnd = false
        }
        function onMovementEnded() { scroller.followsEnd = scroller.atEnd() }
    }
    Connections {
        target: scroller.list.ScrollBar.vertical
        function onPressedChanged() {
            if (scroller.list.ScrollBar.vertical.pressed) {
                animation.stop()
                later.stop()
                scroller.followsEnd = false
            } else {
                scroller.followsEnd = scroller.atEnd()
            }
        }
    }
}
