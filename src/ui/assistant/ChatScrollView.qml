import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// The active chat: one bubble per message, the answer being written while it belongs to this
// session, and an end marker. Scrolls to the end (animated) when scrollBump changes and when a
// generation starts or ends, at once with every streamed text and when it appears.
//   ChatScrollView { agent: …; chat: …; scrollBump: root.scrollBump }
ListView {
    id: list
    required property OrblyAgentService agent
    required property OrblyChatViewModel chat
    required property string scrollBump

    objectName: "chatScroll"
    clip: true
    spacing: 16
    topMargin: 16
    bottomMargin: 16
    leftMargin: 18
    rightMargin: 18
    model: chat.messages
    cacheBuffer: 400
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    delegate: ChatBubble {
        width: list.width - list.leftMargin - list.rightMargin
        chat: list.chat
    }
    footer: Column {
        width: list.width - list.leftMargin - list.rightMargin
        topPadding: list.chat.showsStream && list.count > 0 ? list.spacing : 0
        StreamingBubble {
            visible: list.chat.showsStream
            width: parent.width
            text: list.chat.showsStream ? list.agent.streamingResponse : ""
        }
        Item { width: 1; height: 1 }
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 180
        easing.type: Easing.OutQuad
    }
    function endY() {
        return Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
    }
    function scrollToEnd(animated) {
        forceLayout()
        scrollAnimation.stop()
        if (animated) {
            scrollAnimation.to = endY()
            scrollAnimation.start()
        } else {
            contentY = endY()
        }
    }

    onScrollBumpChanged: Qt.callLater(scrollToEnd, true)
    Connections {
        target: list.agent
        function onStreamingResponseChanged() { Qt.callLater(list.scrollToEnd, false) }
        function onIsGeneratingChanged() { Qt.callLater(list.scrollToEnd, true) }
    }
    Component.onCompleted: Qt.callLater(scrollToEnd, false)
}
