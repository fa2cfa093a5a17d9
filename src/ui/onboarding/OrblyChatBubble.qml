pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// One chat message of the tour: the user's on the right in the accent colour, the
// assistant's on the left beside its avatar; long text wraps, at least 40 points stay free.
RowLayout {
    id: bubble
    property bool isUser: false
    property string text
    property color accent: OnboardingPalette.accent
    spacing: 8

    Item { visible: bubble.isUser; Layout.fillWidth: true; Layout.minimumWidth: 40 }
    GradientDisc {
        visible: !bubble.isUser
        Layout.preferredWidth: 26
        Layout.preferredHeight: 26
        Layout.alignment: Qt.AlignBottom
        from: OnboardingPalette.avatarOrange
        to: OnboardingPalette.buttonLight
        SymbolIcon { anchors.centerIn: parent; name: "sparkles"; pointSize: 8; font.weight: Font.DemiBold; color: "white" }
    }
    Rectangle {
        Layout.alignment: Qt.AlignBottom
        Layout.maximumWidth: bubble.width - 40 - (bubble.isUser ? 0 : 34)
        Layout.preferredWidth: label.implicitWidth + 26
        Layout.preferredHeight: label.implicitHeight + 18
        radius: 14
        color: bubble.isUser ? OnboardingPalette.faded(bubble.accent, 0.85) : OnboardingPalette.white(0.09)
        Text {
            id: label
            x: 13; y: 9
            width: Math.min(implicitWidth, parent.width - 26)
            text: bubble.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 9
            color: bubble.isUser ? "white" : OnboardingPalette.white(0.8)
        }
    }
    Item { visible: !bubble.isUser; Layout.fillWidth: true; Layout.minimumWidth: 40 }
}
