pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Assistant
import QtQuick.Controls
import Corvinta.Design

// "Copy" under an answer: puts the answer's Markdown source on the clipboard and shows
// "Copied" for 1.5 s. Visible while the bubble is hovered or the confirmation shows; only
// changes of the hover fade. Each press starts its own reset; none is cancelled.
//   CopyButton { source: content; bubbleHovered: bubble.hovered; onEntered: bubble.hovered = true }
AbstractButton {
    id: button
    required property string source
    required property bool bubbleHovered
    property bool copied: false
    property int confirmMs: 1500
    property real symbolSize: 7
    property real labelSize: 10
    property real idleOpacity: 0.6
    signal entered()

    property bool fades: true

    objectName: "copyButton"
    opacity: bubbleHovered || copied ? 1 : 0
    Behavior on opacity {
        enabled: button.fades
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }
    horizontalPadding: 7
    verticalPadding: 4

    function setCopied(value) {
        fades = false
        copied = value
        fades = true
    }

    Component {
        id: resetTimer
        Timer {
            interval: button.confirmMs
            running: true
            onTriggered: {
                button.setCopied(false)
                destroy()
            }
        }
    }

    onClicked: {
        Clipboard.copyText(source)
        setCopied(true)
        resetTimer.createObject(button)
    }
    HoverHandler {
        onHoveredChanged: if (hovered) button.entered()
    }

    readonly property color tint: copied ? Theme.orange
        : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, idleOpacity)
    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.05)
        border.width: 1
        border.color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
    }
    contentItem: Row {
        spacing: 4
        SymbolIcon {
            name: button.copied ? "checkmark" : "doc.on.doc"
            pointSize: button.symbolSize
            font.weight: Font.Medium
            color: button.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "copyLabel"
            text: button.copied ? qsTr("Copied") : qsTr("Copy")
            textFormat: Text.PlainText
            font.pixelSize: button.labelSize
            font.weight: Font.Medium
            color: button.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
