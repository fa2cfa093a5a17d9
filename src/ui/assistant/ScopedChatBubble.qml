pragma ComponentBehavior: Bound
import QtQuick

// One row of the per-meeting transcript, by the message's role.
Item {
    id: row
    required property string messageId
    required property bool isUser
    required property string content

    implicitHeight: isUser ? user.implicitHeight : answer.implicitHeight

    ScopedUserBubble {
        id: user
        visible: row.isUser
        width: row.width
        text: row.content
    }
    ScopedAssistantBubble {
        id: answer
        visible: !row.isUser
        width: row.width
        content: row.isUser ? "" : row.content
    }
}
