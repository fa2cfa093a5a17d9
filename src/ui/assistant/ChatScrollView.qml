import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import Corvinta.State

// The active chat: one bubble per message, the answer being written while it belongs to this
// session, and an end marker. Scrolls to the end (animated) when scrollBump changes and when a
// generation starts or ends, at once with every streamed text and when it appears, and stays
// there as the rows settle, unless the user has scrolled away.
//   ChatScrollView { agent: …; chat: …; scrollBump: root.scrollBump }
Item {
    id: view
    required property OrblyAgentService agent
    required property OrblyChatViewModel chat
    required property string scrollBump

    // The list is not the root object: its delegates are made in this file's context.
    ListView {
        id: transcript
        anchors.fill: parent
        readonly property OrblyAgentService agent: view.agent
        readonly property OrblyChatViewModel chat: view.chat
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

        // The component below reads this file's ids; the bound-component pragma cannot be used here
        // (a component made by a Loader or a view of this file fails under it), so the lint check
        // for unqualified access is off for this block.
        // qmllint disable unqualified
        delegate: ChatBubble {
            width: transcript.width - transcript.leftMargin - transcript.rightMargin
            chat: transcript.chat
        }
        footer: Column {
            width: transcript.width - transcript.leftMargin - transcript.rightMargin
            topPadding: transcript.chat.showsStream && transcript.count > 0 ? transcript.spacing : 0
            StreamingBubble {
                visible: transcript.chat.showsStream
                width: parent.width
                text: transcript.chat.showsStream ? transcript.agent.streamingResponse : ""
            }
            Item { width: 1; height: 1 }
        }

    }
    TranscriptScroller {
        id: scroller
        list: transcript
        duration: 180
    }
    Connections {
        target: view
        function onScrollBumpChanged() { scroller.scrollSoon(true) }
    }
    Connections {
        target: view.agent
        function onStreamingResponseChanged() { scroller.scrollSoon(false) }
        function onIsGeneratingChanged() { scroller.scrollSoon(true) }
    }
    Component.onCompleted: scroller.scrollSoon(false)
}
