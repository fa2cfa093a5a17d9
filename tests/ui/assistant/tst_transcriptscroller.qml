import QtQuick
import QtQuick.Controls
import QtTest
import Corvinta.Assistant

// The transcript's end kept in sight over a list whose rows and end bubble change height the way
// a chat's do: rows laid out again, a tall streaming bubble that goes while the list scrolls.
Item {
    id: window
    width: 400
    height: 300

    Component {
        id: transcriptComponent
        Item {
            id: frame
            anchors.fill: parent
            property alias list: list
            property alias scroller: scroller
            property alias rows: rows
            property real rowHeight: 40
            property real endBubbleHeight: 0
            ListModel { id: rows }
            ListView {
                id: list
                anchors.fill: parent
                topMargin: 16
                bottomMargin: 16
                spacing: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: rows
                ScrollBar.vertical: ScrollBar { }
                delegate: Rectangle { width: ListView.view.width; height: frame.rowHeight; color: "lightgray" }
                footer: Rectangle { width: ListView.view.width; height: frame.endBubbleHeight + 1; color: "orange" }
            }
            TranscriptScroller {
                id: scroller
                list: list
                duration: 120
            }
        }
    }

    TestCase {
        name: "TranscriptScroller"
        when: windowShown

        function make(count) {
            const frame = createTemporaryObject(transcriptComponent, window)
            for (let i = 0; i < count; ++i)
                frame.rows.append({ n: i })
            frame.scroller.scrollSoon(false)
            tryVerify(() => atEnd(frame))
            return frame
        }
        function endY(list) {
            return Math.max(list.originY - list.topMargin, list.originY + list.contentHeight + list.bottomMargin - list.height)
        }
        function atEnd(frame) {
            const list = frame.list
            list.forceLayout()
            return Math.abs(list.contentY - endY(list)) < 1
        }
        function settled(frame) {
            return !frame.list.moving && !frame.list.flicking && atEnd(frame)
        }

        // Rows that grow, and a tall end bubble that goes while the scroll to it runs: the list
        // ends at its new end each time, never past it over empty space.
        function test_staysAtTheEndAsTheContentSettles() {
            const frame = make(20)
            frame.rowHeight = 70
            tryVerify(() => settled(frame), 2000, "at the end once the rows grew")
            frame.endBubbleHeight = 900
            frame.rows.append({ n: 20 })
            frame.scroller.scrollSoon(true)
            const from = frame.list.contentY
            tryVerify(() => frame.list.contentY > from + 5, 2000, "the scroll to the bubble runs")
            frame.endBubbleHeight = 0
            tryVerify(() => !frame.scroller.scrolling, 2000)
            verify(settled(frame), "contentY " + frame.list.contentY + ", end " + endY(frame.list))
        }

        // Scrolled away by the user, the list stays where the user left it while the content
        // changes; back at the end, by hand or by the next scroll, it follows again.
        function test_theUserScrollingAwayIsLeftAlone() {
            const frame = make(20)
            const list = frame.list
            mouseDrag(list, list.width / 2, 60, 0, 160)
            tryVerify(() => !list.moving)
            verify(!frame.scroller.followsEnd)
            const left = list.contentY
            verify(left < endY(list) - 100)
            frame.rowHeight = 60
            list.forceLayout()
            compare(list.contentY, left)

            frame.scroller.scrollSoon(false)
            tryVerify(() => settled(frame))
            verify(frame.scroller.followsEnd)
            mouseDrag(list, list.width / 2, 60, 0, 160)
            tryVerify(() => !list.moving)
            verify(!frame.scroller.followsEnd)
            list.contentY = endY(list) - 30
            mouseDrag(list, list.width / 2, 200, 0, -120)
            tryVerify(() => !list.moving && !list.flicking)
            verify(atEnd(frame))
            verify(frame.scroller.followsEnd)
            frame.rowHeight = 80
            tryVerify(() => settled(frame), 2000, "follows again")
        }
    }
}
