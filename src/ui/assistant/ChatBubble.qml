pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant

// One row of the all-meetings transcript: the user's question or an answer, by its role.
Item {
    id: row
    required property string messageId
    required property bool isUser
    required property string content
    required property var sources
    required property OrblyChatViewModel chat

    implicitHeight: isUser ? user.implicitHeight : answer.implicitHeight

    UserBubble {
        id: user
        visible: row.isUser
        width: row.width
        text: row.content
    }
    OrblyBubble {
        id: answer
        visible: !row.isUser
        width: row.width
        content: row.isUser ? "" : row.content
        sources: row.isUser ? [] : row.sources
        chat: row.chat
    }
}
