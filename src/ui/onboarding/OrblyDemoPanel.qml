pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Tour step 9: a short chat between the user and the assistant, message by message.
Item {
    id: panel
    readonly property var messages: [
        { isUser: true, text: "What were the key decisions?" },
        { isUser: false, text: "The team agreed to increase Q4 budget by 20% and fast-track the enterprise roadmap for a November launch." },
        { isUser: true, text: "Who owns the roadmap?" },
        { isUser: false, text: "That action item is assigned — a draft is due by end of week." }
    ]
    required property TourTimings timings
    property int phaseIndex: -1
    RevealClock {
        delaysMs: panel.timings.chatRevealMs
        onRevealed: shown => panel.phaseIndex = shown - 1
    }

    ColumnLayout {
        objectName: "chatColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 10
        Repeater {
            model: panel.phaseIndex + 1
            delegate: RisingItem {
                id: message
                required property int index
                rise: 10
                Layout.fillWidth: true
                implicitHeight: chat.implicitHeight
                OrblyChatBubble {
                    id: chat
                    width: parent.width
                    isUser: panel.messages[message.index].isUser
                    text: panel.messages[message.index].text
                }
            }
        }
    }
}
