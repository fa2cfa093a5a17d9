pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// The all-meetings question field and its send button. The bar never changes its text on
// its own; the screen empties it once a question is sent.
//   OrblyInputBar { isDisabled: chat.isBusy; onSend: root.sendMessage("") }
Rectangle {
    id: bar
    property alias text: field.text
    required property bool isDisabled
    readonly property bool canSend: text.trim().length > 0 && !isDisabled
    readonly property alias editor: field.editor
    signal send()

    objectName: "inputBar"
    implicitHeight: Math.max(field.implicitHeight, 33) + 20
    color: Theme.material

    ChatTextField {
        id: field
        anchors.left: parent.left
        anchors.right: sendButton.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 9
        anchors.bottomMargin: 10
        height: implicitHeight
        placeholder: qsTr("Ask anything about your meetings…")
        canSend: bar.canSend
        onSubmit: bar.send()
    }
    SendButton {
        id: sendButton
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 14
        anchors.bottomMargin: 10
        canSend: bar.canSend
        symbol: bar.isDisabled ? "ellipsis" : "arrow.up"
        onClicked: if (bar.canSend) bar.send()
    }
    // The editor takes the keyboard focus once the bar is shown, after the click that showed it
    // (a row that takes the focus on its own press).
    Component.onCompleted: focusLater.restart()
    Timer {
        id: focusLater
        interval: 0
        onTriggered: field.editor.forceActiveFocus()
    }
}
