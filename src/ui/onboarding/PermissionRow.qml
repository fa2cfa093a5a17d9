pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// One permission in the first-run flow: a tinted icon tile, the title with an optional tag,
// the caption (what the permission does, or what to do when it is missing) and a trailing
// status badge, check mark or small button.
//   PermissionRow { symbol: "bell.fill"; tone: …; title: "Notifications"; tag: "Required"
//                   caption: …; granted: false; actionText: "Check"; onActionRequested: … }
Item {
    id: row
    property string symbol
    property color tone
    property string title
    property string tag
    property bool tagRequired: false
    property string caption
    property color outline: OnboardingPalette.white(0.1)
    // Without an action: a status badge (badgeSymbol in badgeColor) instead of a button.
    property bool granted: false
    property string actionText
    property color actionFill: OnboardingPalette.white(0.15)
    property string badgeSymbol
    property color badgeColor
    signal actionRequested()

    implicitHeight: content.implicitHeight + 28
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 13
        color: OnboardingPalette.white(0.07)
        border.width: 1
        border.color: row.outline
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            radius: 10
            color: OnboardingPalette.faded(row.tone, 0.18)
            Behavior on color { ColorAnimation { duration: Motion.springDuration(0.38, 0.72) } }
            SymbolIcon {
                anchors.centerIn: parent
                name: row.symbol
                pointSize: 12
                font.weight: Font.DemiBold
                color: row.tone
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                    textFormat: Text.PlainText
                    font.pointSize: 11
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.tag.length > 0
                    width: tagText.implicitWidth + 12
                    height: tagText.implicitHeight + 4
                    radius: height / 2
                    color: row.tagRequired ? OnboardingPalette.faded(OnboardingPalette.systemOrange, 0.15)
                                           : OnboardingPalette.white(0.1)
                    Text {
                        id: tagText
                        anchors.centerIn: parent
                        text: row.tag
                        textFormat: Text.PlainText
                        font.pointSize: 7.5
                        font.weight: Font.DemiBold
                        color: row.tagRequired ? OnboardingPalette.faded(OnboardingPalette.systemOrange, 0.8)
                                               : OnboardingPalette.white(0.35)
                    }
                }
            }
            Text {
                objectName: "permissionCaption"
                Layout.fillWidth: true
                text: row.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: 9
                color: OnboardingPalette.white(0.42)
            }
        }
        SymbolIcon {
            objectName: "permissionBadge"
            visible: row.actionText.length === 0 || row.granted
            name: row.granted ? "checkmark.circle.fill" : row.badgeSymbol
            color: row.granted ? OnboardingPalette.systemGreen : row.badgeColor
            pointSize: 15
            scale: visible ? 1 : 0.00001
            Behavior on scale { NumberAnimation { duration: Motion.springDuration(0.38, 0.72); easing: Motion.spring(0.38, 0.72) } }
        }
        ChipButton {
            objectName: "permissionAction"
            visible: row.actionText.length > 0 && !row.granted
            text: row.actionText
            fill: row.actionFill
            onClicked: row.actionRequested()
        }
    }
}
