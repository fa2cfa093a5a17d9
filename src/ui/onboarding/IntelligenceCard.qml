pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// One on-device engine: a breathing tinted badge, its name and tagline, and the tag "local".
Item {
    id: card
    property string name
    property string icon
    property string tagline
    property color tint
    property bool pulse: false
    property real badgeOpacity: 0.10
    Component.onCompleted: pulse = true
    implicitHeight: row.implicitHeight + 22

    SequentialAnimation {
        running: card.pulse
        loops: Animation.Infinite
        NumberAnimation { target: card; property: "badgeOpacity"; to: 0.18; duration: 1800; easing.type: Easing.InOutQuad }
        NumberAnimation { target: card; property: "badgeOpacity"; to: 0.10; duration: 1800; easing.type: Easing.InOutQuad }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: OnboardingPalette.white(0.05)
        border.width: 1
        border.color: OnboardingPalette.faded(card.tint, 0.18)
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        anchors.bottomMargin: 11
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 22
            color: OnboardingPalette.faded(card.tint, card.badgeOpacity)
            SymbolIcon {
                anchors.centerIn: parent
                name: card.icon
                pointSize: 13.5
                font.weight: Font.DemiBold
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text { text: card.name; textFormat: Text.PlainText; font.pointSize: 10; font.weight: Font.DemiBold; color: "white" }
            Text { Layout.fillWidth: true; text: card.tagline; textFormat: Text.PlainText; elide: Text.ElideRight; font.pointSize: 8.5; color: OnboardingPalette.white(0.45) }
        }
        Rectangle {
            Layout.preferredWidth: tag.implicitWidth + 14
            Layout.preferredHeight: tag.implicitHeight + 6
            radius: height / 2
            color: OnboardingPalette.faded(OnboardingPalette.checkGreen, 0.12)
            Text { id: tag; anchors.centerIn: parent; text: "local"; textFormat: Text.PlainText; font.pointSize: 7; font.weight: Font.DemiBold; color: OnboardingPalette.faded(OnboardingPalette.checkGreen, 0.8) }
        }
    }
}
