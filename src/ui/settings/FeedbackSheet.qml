pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Settings

// The feedback form: the kind of feedback, an optional rating, the message with its
// character counter, an optional reply-to address and what is sent along; the footer
// follows the send. After its own send is accepted it closes itself 0.9 s later and resets
// the service. A reply to an earlier form's send never closes this one: the form reacts only
// to the submission it began.
//   ModalSheet { FeedbackSheet { anchors.fill: parent; appState: root.appState } }
Rectangle {
    id: root
    required property AppState appState
    readonly property FeedbackService feedback: appState.feedbackService
    property int closeDelayMs: 900

    property int category: FeedbackService.General
    property int rating: 0
    property alias message: messageEditor.text
    property alias email: emailField.text
    // The submission this form began; -1 before its first send.
    property int ownSubmission: -1
    readonly property bool sending: feedback.state === FeedbackService.Sending
    readonly property bool canSend: feedback.state !== FeedbackService.Sending && feedback.canSend(message)

    readonly property var categories: [
        { value: FeedbackService.Bug, label: "Bug report", icon: "ant",
          placeholder: "What went wrong? Steps to reproduce help a lot." },
        { value: FeedbackService.Feature, label: "Feature request", icon: "lightbulb",
          placeholder: "What would you like corvinta to do?" },
        { value: FeedbackService.General, label: "General feedback", icon: "bubble.left",
          placeholder: "Tell us what's on your mind." },
        { value: FeedbackService.Praise, label: "Praise / love", icon: "heart",
          placeholder: "We'd love to hear what's working for you." }
    ]

    function dismiss() { ViewEnvironment.dismiss() }
    function send() {
        if (!canSend)
            return
        ownSubmission = feedback.send(category, message, rating, email)
    }
    function clickStar(value) { rating = rating === value ? 0 : value }

    implicitWidth: 540
    implicitHeight: layout.implicitHeight
    color: Theme.windowBackground

    Timer {
        id: closeTimer
        interval: root.closeDelayMs
        onTriggered: {
            root.dismiss()
            root.feedback.resetState()
        }
    }
    Connections {
        target: root.feedback
        function onStateChanged() {
            if (root.feedback.state === FeedbackService.Sent && root.feedback.submission === root.ownSubmission)
                closeTimer.start()
        }
    }
    // Closed before the pending close: reset at once all the same.
    Component.onDestruction: {
        if (closeTimer.running && feedback.state === FeedbackService.Sent && feedback.submission === ownSubmission)
            feedback.resetState()
    }
    Shortcut {
        sequence: "Ctrl+Escape"
        onActivated: root.dismiss()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.canSend
        onActivated: root.send()
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        font.pointSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Theme.labelTertiary
    }
    component FieldBox: Rectangle {
        radius: 10
        color: Theme.material
        border.color: Theme.borderSubtle
        border.width: 0.75
    }
    component MetaRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Text {
            text: parent.label
            textFormat: Text.PlainText
            font.pointSize: 10
            font.family: "monospace"
            color: Theme.labelTertiary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "metaValue"
            text: parent.value
            textFormat: Text.PlainText
            font.pointSize: 10
            font.family: "monospace"
            color: Theme.labelSecondary
        }
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 40
            color: Theme.material
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.margins: 20
                ColumnLayout {
                    spacing: 2
                    Text {
                        text: "Send feedback"
                        textFormat: Text.PlainText
                        font.pointSize: 18
                        font.bold: true
                        color: Theme.labelPrimary
                    }
                    Text {
                        text: "Goes straight to the corvinta team."
                        textFormat: Text.PlainText
                        font.pointSize: 10
                        color: Theme.labelSecondary
                    }
                }
                Item { Layout.fillWidth: true }
                LiquidButtonStyle {
                    objectName: "closeButton"
                    text: "Close"
                    onClicked: root.dismiss()
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(540, body.implicitHeight)
            contentWidth: availableWidth
            ColumnLayout {
                id: body
                width: scroll.availableWidth
                spacing: 20

                ColumnLayout {
                    Layout.margins: 20
                    Layout.bottomMargin: 0
                    spacing: 8
                    SectionLabel { text: "What kind of feedback?".toUpperCase() }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: root.categories
                            delegate: CategoryChip {
                                required property var modelData
                                objectName: "category" + modelData.value
                                label: modelData.label
                                symbol: modelData.icon
                                isSelected: root.category === modelData.value
                                onClicked: root.category = modelData.value
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8
                    SectionLabel { text: "How's your experience? (optional)".toUpperCase() }
                    Row {
                        spacing: 6
                        Repeater {
                            model: 5
                            delegate: AbstractButton {
                                id: star
                                required property int index
                                readonly property int value: index + 1
                                objectName: "star" + value
                                Accessible.name: value + " stars"
                                contentItem: SymbolIcon {
                                    name: star.value <= root.rating ? "star.fill" : "star"
                                    pointSize: 22
                                    color: star.value <= root.rating ? Theme.orange : Theme.labelSecondary
                                }
                                onClicked: root.clickStar(value)
                            }
                        }
                        AbstractButton {
                            objectName: "clearRating"
                            visible: root.rating >= 1
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            Accessible.name: "Clear"
                            contentItem: Text {
                                text: "Clear"
                                textFormat: Text.PlainText
                                font.pointSize: 10
                                color: Theme.labelSecondary
                            }
                            onClicked: root.rating = 0
                        }
                    }
                }

                ColumnLayout {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 6
                    SectionLabel { text: "Your message".toUpperCase() }
                    FieldBox {
                        Layout.fillWidth: true
                        implicitHeight: Math.max(140, messageEditor.implicitHeight)
                        Text {
                            objectName: "messagePlaceholder"
                            visible: root.message.length === 0
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.leftMargin: 12
                            anchors.topMargin: 10
                            text: root.categories.find(c => c.value === root.category).placeholder
                            textFormat: Text.PlainText
                            font.pointSize: 13
                            color: Theme.labelTertiary
                        }
                        TextArea {
                            id: messageEditor
                            objectName: "messageEditor"
                            anchors.fill: parent
                            padding: 6
                            leftPadding: 12
                            topPadding: 10
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font.pointSize: 13
                            color: Theme.labelPrimary
                            background: null
                            Accessible.name: "Your message"
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "characterCounter"
                            readonly property int remaining: 8000 - root.feedback.charactersIn(root.message)
                            text: remaining + " characters left"
                            textFormat: Text.PlainText
                            font.pointSize: 9
                            color: remaining < 0 ? Theme.red
                                            : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g,
                                                      Theme.labelSecondary.b, Theme.labelSecondary.a * 0.7)
                        }
                    }
                }

                ColumnLayout {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 6
                    SectionLabel { text: "Reply-to email (optional)".toUpperCase() }
                    FieldBox {
                        Layout.fillWidth: true
                        implicitHeight: emailField.implicitHeight
                        TextField {
                            id: emailField
                            objectName: "emailField"
                            anchors.fill: parent
                            padding: 10
                            placeholderText: "you@example.com"
                            font.pointSize: 12
                            color: Theme.labelPrimary
                            background: null
                            Accessible.name: "Reply-to email"
                        }
                    }
                }

                ColumnLayout {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 20
                    spacing: 6
                    AbstractButton {
                        id: disclosure
                        objectName: "sentDataDisclosure"
                        checkable: true
                        checked: false
                        Accessible.name: "What we'll send with your feedback"
                        contentItem: Row {
                            spacing: 4
                            SymbolIcon {
                                name: disclosure.checked ? "chevron.down" : "chevron.right"
                                pointSize: 9
                                color: Theme.labelSecondary
                            }
                            Text {
                                text: "What we'll send with your feedback"
                                textFormat: Text.PlainText
                                font.pointSize: 10
                                color: Theme.labelSecondary
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "sentData"
                        visible: disclosure.checked
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        spacing: 6
                        MetaRow { label: "App version"; value: root.feedback.appVersion }
                        MetaRow { label: "Linux"; value: root.feedback.osVersion }
                        MetaRow { label: "Device"; value: root.feedback.deviceModel }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 40
            color: Theme.material
            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                Row {
                    objectName: "sentStatus"
                    spacing: 6
                    visible: opacity > 0
                    opacity: root.feedback.state === FeedbackService.Sent ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    SymbolIcon {
                        name: "checkmark.circle.fill"
                        pointSize: 12
                        color: Theme.green
                    }
                    Text {
                        text: "Sent — thank you!"
                        textFormat: Text.PlainText
                        font.pointSize: 11
                        font.weight: Font.Medium
                        color: Theme.labelPrimary
                    }
                }
                RowLayout {
                    objectName: "failedStatus"
                    visible: root.feedback.state === FeedbackService.Failed
                    Layout.fillWidth: true
                    spacing: 6
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "exclamationmark.triangle.fill"
                        pointSize: 12
                        color: Theme.red
                    }
                    Text {
                        objectName: "failureText"
                        Layout.fillWidth: true
                        text: root.feedback.failureMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pointSize: 10
                        color: Theme.red
                    }
                }
                Item { Layout.fillWidth: true; visible: root.feedback.state !== FeedbackService.Failed }
                LiquidButtonStyle {
                    id: sendButton
                    objectName: "sendButton"
                    isPrimary: true
                    text: "Send feedback"
                    enabled: root.canSend
                    onClicked: root.send()
                    contentItem: Row {
                        spacing: 8
                        opacity: sendButton.enabled ? 1.0 : 0.5
                        BusyIndicator {
                            objectName: "sendingSpinner"
                            visible: root.sending
                            running: visible
                            width: 14
                            height: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        SymbolIcon {
                            visible: !root.sending
                            anchors.verticalCenter: parent.verticalCenter
                            name: "paperplane.fill"
                            pointSize: 12
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: sendButton.text
                            textFormat: Text.PlainText
                            font: sendButton.font
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
