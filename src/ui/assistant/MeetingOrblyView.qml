import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// qmllint disable unqualified
// The transcript's footer (the answer being written) reads this file's ids. On Qt 6.4 a list
// view cannot make the footer of a bound component ("Component is not ready": the answer never
// showed), so this file keeps the unbound components and their ids.

// The assistant panel of one meeting: five quick actions, the conversation (kept only while
// the panel exists) and the input bar. Closing the panel stops the answer being written.
//   MeetingOrblyView { appState: root.appState; meetingId: meeting.id }
Item {
    id: root
    required property AppState appState
    required property string meetingId
    property string scrollBump: ""
    property alias inputText: field.text
    readonly property alias chat: chat
    readonly property bool canSend: field.text.trim().length > 0 && !chat.isGenerating && !chat.isLoadingModel
                                    && !chat.meetingMissing

    objectName: "meetingOrblyView"

    MeetingChatViewModel {
        id: chat
        appState: root.appState
        meetingId: root.meetingId
        onAnswered: root.bumpScroll()
    }

    function bumpScroll() { scrollBump = Qt.md5(String(Date.now()) + Math.random()) }
    function send(question, displayAs) {
        if (chat.send(question, displayAs || "")) {
            field.text = ""
            bumpScroll()
        }
    }

    ListModel {
        id: quickActions
        ListElement { label: "Action Items"; symbol: "checklist"; prompt: "List all action items and next steps from this meeting, with owners if mentioned." }
        ListElement { label: "Draft Email"; symbol: "envelope"; prompt: "Draft a professional follow-up email with subject line, summarising key decisions and next steps." }
        ListElement { label: "Key Decisions"; symbol: "star"; prompt: "What were the most important decisions made in this meeting?" }
        ListElement { label: "Open Questions"; symbol: "questionmark.circle"; prompt: "What questions were left unanswered or need follow-up after this meeting?" }
        ListElement { label: "TL;DR"; symbol: "text.justify.left"; prompt: "Summarise this meeting in 2–3 sentences." }
    }

    VisualEffectView { anchors.fill: parent; blendingMode: VisualEffectView.WithinWindow }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: chips.height + 20
            color: Theme.material
            Flickable {
                anchors.fill: parent
                contentWidth: chips.width + 32
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: chips
                    x: 16
                    y: 10
                    spacing: 8
                    Repeater {
                        model: quickActions
                        delegate: AbstractButton {
                            id: chip
                            required property string label
                            required property string symbol
                            required property string prompt
                            objectName: "quickAction"
                            enabled: !chat.isGenerating && !chat.meetingMissing
                            horizontalPadding: 11
                            verticalPadding: 6
                            readonly property color tint: chat.isGenerating ? Theme.labelSecondary : Theme.orange
                            onClicked: root.send(prompt, label)
                            background: Rectangle {
                                radius: height / 2
                                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, chat.isGenerating ? 0.04 : 0.1)
                                border.width: 1
                                border.color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, chat.isGenerating ? 0.06 : 0.2)
                                Behavior on color { ColorAnimation { duration: 100; easing.type: Easing.OutQuad } }
                            }
                            contentItem: Row {
                                spacing: 5
                                SymbolIcon {
                                    name: chip.symbol
                                    pointSize: 8
                                    font.weight: Font.DemiBold
                                    color: chip.tint
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: chip.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: chip.tint
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The meeting was deleted (or never found): nothing to ask about.
            Column {
                objectName: "meetingChatGone"
                visible: chat.meetingMissing && chat.messages.count === 0 && !chat.isGenerating
                anchors.centerIn: parent
                width: Math.min(parent.width - 72, 340)
                spacing: 10
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "trash"
                    pointSize: 20
                    color: Theme.labelTertiary
                }
                Text {
                    objectName: "meetingChatGoneText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "This meeting is no longer in your library, so Orbly has nothing to answer from."
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.labelSecondary
                }
            }

            Flickable {
                id: emptyState
                objectName: "meetingChatEmpty"
                anchors.fill: parent
                visible: chat.messages.count === 0 && !chat.isGenerating && !chat.meetingMissing
                contentHeight: emptyColumn.height
                clip: true
                ScrollBar.vertical: ScrollBar { }
                Column {
                    id: emptyColumn
                    x: 36
                    width: emptyState.width - 72
                    spacing: 20
                    Item { width: 1; height: 40 }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 64
                        radius: 32
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.15) }
                            GradientStop { position: 1; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.04) }
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "sparkles"
                            pointSize: 18
                            font.weight: Font.DemiBold
                            color: Theme.orange
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 6
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Ask Orbly about this meeting"
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.weight: Font.Bold
                            color: Theme.labelPrimary
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(300, parent.width)
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "Use the quick actions above or type your own question."
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.labelSecondary
                        }
                    }
                    Rectangle {
                        objectName: "notesNotice"
                        visible: root.appState.activeProcessingTasks >= 1
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, noticeRow.implicitWidth + 40)
                        height: noticeRow.implicitHeight + 16
                        radius: 8
                        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.06)
                        Row {
                            id: noticeRow
                            anchors.centerIn: parent
                            spacing: 7
                            BusyIndicator {
                                width: 16
                                height: 16
                                running: parent.visible
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: "Notes are still being generated — answers will improve once ready."
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Theme.labelSecondary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    Item { width: 1; height: 40 }
                }
            }

            ListView {
                id: transcript
                objectName: "meetingChatScroll"
                anchors.fill: parent
                visible: !emptyState.visible
                clip: true
                spacing: 14
                topMargin: 14
                bottomMargin: 14
                leftMargin: 16
                rightMargin: 16
                model: chat.messages
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }
                delegate: ScopedChatBubble {
                    width: transcript.width - transcript.leftMargin - transcript.rightMargin
                }
                footer: Column {
                    width: transcript.width - transcript.leftMargin - transcript.rightMargin
                    topPadding: chat.isGenerating && transcript.count > 0 ? transcript.spacing : 0
                    ScopedStreamingBubble {
                        visible: chat.isGenerating
                        width: parent.width
                        text: chat.streamingText
                    }
                    Item { width: 1; height: 1 }
                }
                Component.onCompleted: scroller.scrollSoon(false)
            }
            TranscriptScroller {
                id: scroller
                list: transcript
                duration: 150
            }
            Connections {
                target: root
                function onScrollBumpChanged() { scroller.scrollSoon(true) }
            }
            Connections {
                target: chat
                function onStreamingTextChanged() { scroller.scrollSoon(false) }
                function onIsGeneratingChanged() { scroller.scrollSoon(true) }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(field.implicitHeight, 32) + 20
            color: Theme.material
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 9
                Row {
                    objectName: "meetingChatStatus"
                    visible: chat.isLoadingModel || chat.isGenerating
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 8
                    leftPadding: 4
                    spacing: 4
                    Item {
                        visible: chat.isLoadingModel
                        width: 10
                        height: 10
                        anchors.verticalCenter: parent.verticalCenter
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            scale: 0.5
                            running: parent.visible
                        }
                    }
                    ScopedPulsingDot {
                        visible: !chat.isLoadingModel
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "meetingChatStatusText"
                        text: chat.isLoadingModel ? "Loading…" : "Thinking…"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.orange
                    }
                }
                ChatTextField {
                    id: field
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    Layout.preferredHeight: implicitHeight
                    radius: 11
                    fontSize: 13
                    placeholderTop: 8
                    placeholderLeading: 10
                    editorPaddingX: 6
                    placeholder: "Ask anything about this meeting…"
                    canSend: root.canSend
                    onSubmit: root.send(field.text, "")
                }
                SendButton {
                    Layout.alignment: Qt.AlignBottom
                    diameter: 32
                    symbolSize: 8
                    idleOpacity: 0.2
                    canSend: root.canSend
                    onClicked: if (root.canSend) root.send(field.text, "")
                }
            }
        }
    }
}
