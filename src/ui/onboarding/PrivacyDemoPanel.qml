pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Tour step 3: voice, on-device AI and lock, joined by pulsing dots, over the line that all
// processing is local.
Item {
    id: panel
    property bool appeared: false
    readonly property var nodes: [
        { icon: "mic.fill", label: "Your Voice", color: OnboardingPalette.voiceOrange },
        { icon: "cpu.fill", label: "On-Device AI", color: OnboardingPalette.accent },
        { icon: "lock.fill", label: "Stays Here", color: OnboardingPalette.checkGreen }
    ]
    Component.onCompleted: appeared = true

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 26
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(360, panel.width)
            spacing: 0
            Repeater {
                model: 5
                delegate: Item {
                    id: slot
                    required property int index
                    readonly property bool isNode: index % 2 === 0
                    readonly property int nodeIndex: index / 2
                    Layout.fillWidth: !isNode
                    Layout.preferredWidth: isNode ? node.implicitWidth : 10
                    Layout.preferredHeight: node.implicitHeight
                    PrivacyIconNode {
                        id: node
                        visible: slot.isNode
                        icon: slot.isNode ? panel.nodes[slot.nodeIndex].icon : ""
                        label: slot.isNode ? panel.nodes[slot.nodeIndex].label : ""
                        tint: slot.isNode ? panel.nodes[slot.nodeIndex].color : "white"
                        opacity: panel.appeared ? 1 : 0
                        transform: Translate {
                            y: panel.appeared ? 0 : 14
                            Behavior on y { SequentialAnimation { PauseAnimation { duration: slot.nodeIndex * 140 } NumberAnimation { duration: 500; easing.type: Easing.OutBack } } }
                        }
                        Behavior on opacity { SequentialAnimation { PauseAnimation { duration: slot.nodeIndex * 140 } NumberAnimation { duration: 400 } } }
                    }
                    FlowDots {
                        visible: !slot.isNode
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 30 - height / 2
                        appeared: panel.appeared
                    }
                }
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 7
            opacity: panel.appeared ? 1 : 0
            Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 500 } NumberAnimation { duration: 400; easing.type: Easing.OutQuad } } }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7; height: 7; radius: 3.5
                color: OnboardingPalette.checkGreen
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "All processing happens locally on this computer"
                textFormat: Text.PlainText
                font.pointSize: 9
                font.weight: Font.Medium
                color: OnboardingPalette.white(0.48)
            }
        }
    }
}
