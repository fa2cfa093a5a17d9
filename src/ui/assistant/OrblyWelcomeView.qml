pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import Corvinta.Design

// The greeting of an empty chat with the suggested questions, each of which sends itself.
//   OrblyWelcomeView { chat: chatModel; onSuggest: (text) => root.sendMessage(text) }
Flickable {
    id: welcome
    // Shows its suggested questions.
    required property OrblyChatViewModel chat
    signal suggest(string text)

    objectName: "welcomeView"
    clip: true
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    Column {
        id: column
        x: 36
        width: welcome.width - 72
        spacing: 26
        Item { width: 1; height: Math.max(32, (welcome.height - hero.height - suggestionList.height - 26 * 3) / 2) }
        Column {
            id: hero
            width: parent.width
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: 36
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.16) }
                    GradientStop { position: 1; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.04) }
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "sparkles"
                    pointSize: 22
                    font.weight: Font.DemiBold
                    color: Theme.orange
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(320, parent.width)
                spacing: 4
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Ask Orbly"
                    textFormat: Text.PlainText
                    font.pixelSize: 21
                    font.weight: Font.Bold
                    color: Theme.labelPrimary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Your meeting memory. Ask anything from your notes."
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.labelSecondary
                }
            }
        }
        Column {
            id: suggestionList
            visible: welcome.chat.suggestions.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            spacing: 7
            Text {
                objectName: "suggestionsHeading"
                leftPadding: 2
                text: "Suggested questions"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.labelTertiary
            }
            Repeater {
                model: welcome.chat.suggestions
                delegate: SuggestionRow {
                    required property string modelData
                    width: suggestionList.width
                    question: modelData
                    onClicked: welcome.suggest(modelData)
                }
            }
        }
        Item { width: 1; height: 32 }
    }
}
