import QtQuick
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Meeting

// The head of a meeting's document: date, length and word count, the text-size stepper,
// "AI notes ready", the title (selectable, not editable) and the playback bar when the meeting
// has audio, over an orange hairline. The stepper asks for a step through textSizeStepEdited().
//   MeetingDocumentHeader { doc: doc; player: player; textSizeStep: view.textSizeStep
//                           onTextSizeStepEdited: step => view.textSizeStep = step }
Rectangle {
    id: header
    required property MeetingDocumentModel doc
    required property MeetingAudioPlayer player
    required property int textSizeStep
    signal textSizeStepEdited(int step)

    implicitHeight: headerColumn.implicitHeight
    color: Theme.material
    Column {
        id: headerColumn
        width: parent.width
        spacing: 0
        Item { width: 1; height: 16 }
        RowLayout {
            objectName: "metaRow"
            x: 28
            width: parent.width - 56
            spacing: 5
            SymbolIcon { name: "calendar"; pointSize: 10; color: Theme.labelTertiary }
            Text {
                objectName: "dateLabel"
                text: header.doc.dateText
                textFormat: Text.PlainText
                font.pointSize: 11
                font.weight: Font.Medium
                color: Theme.labelSecondary
            }
            MetaDot {}
            SymbolIcon { name: "clock"; pointSize: 10; color: Theme.labelTertiary }
            Text {
                objectName: "durationLabel"
                text: header.doc.durationText
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pointSize: 11
                font.weight: Font.Medium
                color: Theme.labelSecondary
            }
            MetaDot { visible: header.doc.hasTranscript }
            SymbolIcon { visible: header.doc.hasTranscript; name: "text.alignleft"; pointSize: 10; color: Theme.labelTertiary }
            Text {
                objectName: "wordCountLabel"
                visible: header.doc.hasTranscript
                text: header.doc.wordCountText
                textFormat: Text.PlainText
                font.pointSize: 11
                font.weight: Font.Medium
                color: Theme.labelSecondary
            }
            Item { Layout.fillWidth: true; implicitHeight: 1 }
            // The text-size stepper.
            Rectangle {
                objectName: "textSizeStepper"
                implicitWidth: stepper.implicitWidth + 8
                implicitHeight: stepper.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(Theme.labelQuaternary.r, Theme.labelQuaternary.g, Theme.labelQuaternary.b,
                               Theme.labelQuaternary.a * 0.6)
                Row {
                    id: stepper
                    anchors.centerIn: parent
                    spacing: 2
                    StepButton {
                        objectName: "smallerTextButton"
                        symbol: "minus"
                        enabled: header.textSizeStep > 0
                        onClicked: header.textSizeStepEdited(Math.max(header.textSizeStep - 1, 0))
                    }
                    Text {
                        objectName: "sizePreview"
                        width: 20
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignHCenter
                        text: "A"
                        textFormat: Text.PlainText
                        color: Theme.orange
                        font.weight: Font.DemiBold
                        font.pointSize: 9 + 1.5 * header.textSizeStep
                        Behavior on font.pointSize { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
                    }
                    StepButton {
                        objectName: "largerTextButton"
                        symbol: "plus"
                        enabled: header.textSizeStep < 3
                        onClicked: header.textSizeStepEdited(Math.min(header.textSizeStep + 1, 3))
                    }
                }
            }
            // "AI notes ready".
            Rectangle {
                objectName: "notesMark"
                visible: header.doc.notesMarkShown
                implicitWidth: markRow.implicitWidth + 16
                implicitHeight: markRow.implicitHeight + 6
                radius: height / 2
                color: Theme.orangeSoft
                Row {
                    id: markRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; pointSize: 10; font.weight: Font.DemiBold; color: Theme.orange }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "AI notes ready"
                        textFormat: Text.PlainText
                        font.pointSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.orange
                    }
                }
            }
        }
        Item { width: 1; height: 6 }
        TextEdit {
            objectName: "titleLabel"
            x: 28
            width: parent.width - 56
            text: header.doc.title
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pointSize: 26
            font.weight: Font.Bold
            color: Theme.labelPrimary
        }
        Item { objectName: "titleBottomInset"; width: 1; height: header.player.hasAudio ? 12 : 18 }
        AudioPreviewBar {
            objectName: "audioBar"
            visible: header.player.hasAudio
            x: 28
            width: parent.width - 56
            height: visible ? implicitHeight : 0
            player: header.player
        }
        Item { width: 1; height: header.player.hasAudio ? 12 : 0 }
        Rectangle {
            width: parent.width
            height: 1
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.7) }
                GradientStop { position: 1.0; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0) }
            }
        }
    }
}
