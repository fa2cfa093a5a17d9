import QtQuick
import Corvinta.Assistant
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// The all-meetings assistant screen: the history panel (when open), the header, the notice
// while notes are generated without the assistant's model, the welcome or the transcript, and
// the input bar. Made afresh each time the window shows the assistant.
//   OrblyView { appState: root.appState }
Item {
    id: root
    required property AppState appState
    readonly property OrblyAgentService agent: appState.orblyAgent
    property bool showHistory: false
    property string scrollBump: ""
    property alias inputText: inputBar.text
    readonly property alias chat: chatModel

    objectName: "orblyView"

    OrblyChatViewModel {
        id: chatModel
        appState: root.appState
        onMessageCountChanged: root.bumpScroll()
    }

    function bumpScroll() { scrollBump = Qt.md5(String(Date.now()) + Math.random()) }

    // The typed text, or the given suggestion; the input empties once the question is sent.
    function sendMessage(text) {
        const candidate = text !== undefined && text !== "" ? text : inputBar.text
        if (chatModel.sendMessage(candidate))
            inputBar.text = ""
    }

    VisualEffectView { anchors.fill: parent }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SessionHistoryPanel {
            id: history
            Layout.fillHeight: true
            Layout.preferredWidth: root.showHistory ? 230 : 0
            visible: Layout.preferredWidth > 0
            opacity: root.showHistory ? 1 : 0
            clip: true
            chat: chatModel
            onSelectSession: (id) => {
                chatModel.selectSession(id)
                root.showHistory = false
                root.bumpScroll()
            }
            onNewChat: {
                chatModel.newSession()
                root.showHistory = false
                root.bumpScroll()
            }
        }
        Rectangle {
            visible: root.showHistory
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Theme.separator
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            OrblyHeaderBar {
                Layout.fillWidth: true
                agent: root.agent
                historyOpen: root.showHistory
                hasMessages: chatModel.messages.count > 0
                onToggleHistory: root.showHistory = !root.showHistory
                onNewChat: {
                    chatModel.newSession()
                    root.bumpScroll()
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }

            Rectangle {
                objectName: "processingNotice"
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? notice.implicitHeight + 18 : 0
                visible: chatModel.showsProcessingNotice
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.06)
                RowLayout {
                    id: notice
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    spacing: 8
                    SymbolIcon {
                        name: "cpu"
                        pointSize: 8
                        font.weight: Font.DemiBold
                        color: Theme.orange
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "AI is generating notes for a meeting — Orbly will be available shortly."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Theme.labelSecondary
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                OrblyWelcomeView {
                    anchors.fill: parent
                    visible: chatModel.showsWelcome
                    chat: chatModel
                    onSuggest: (text) => root.sendMessage(text)
                }
                // The component below reads this file's ids; the bound-component pragma cannot be used here
                // (a component made by a Loader or a view of this file fails under it), so the lint check
                // for unqualified access is off for this block.
                // qmllint disable unqualified
                Loader {
                    anchors.fill: parent
                    active: !chatModel.showsWelcome
                    sourceComponent: ChatScrollView {
                        agent: root.agent
                        chat: chatModel
                        scrollBump: root.scrollBump
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }
            OrblyInputBar {
                id: inputBar
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                isDisabled: chatModel.isBusy
                onSend: root.sendMessage("")
            }
        }
    }
}
