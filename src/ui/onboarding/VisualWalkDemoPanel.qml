pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// Tour step 7: a screenshot tile beside a narrative written line by line under a growing
// accent bar; the empty line is a 4-point gap.
Item {
    id: panel
    readonly property list<string> fakeLines: [
        "The team opened by reviewing Q3 performance.",
        "Revenue growth of 18% was highlighted.",
        "",
        "The screenshot above captures the key slide",
        "presented during the revenue deep-dive."
    ]
    required property TourTimings timings
    property bool appeared: false
    property int textLines: 0
    Component.onCompleted: appeared = true
    RevealClock {
        count: panel.fakeLines.length
        firstMs: panel.timings.visualWalkFirstRevealMs
        stepMs: panel.timings.visualWalkRevealStepMs
        onRevealed: shown => panel.textLines = shown
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 16
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 6
            scale: panel.appeared ? 1 : 0.88
            opacity: panel.appeared ? 1 : 0
            Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.OutBack } }
            Behavior on opacity { NumberAnimation { duration: 400 } }
            Rectangle {
                Layout.preferredWidth: 130
                Layout.preferredHeight: 90
                radius: 10
                color: OnboardingPalette.white(0.07)
                border.width: 1
                border.color: OnboardingPalette.white(0.12)
                Column {
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "chart.bar.xaxis"
                        pointSize: 16
                        font.weight: Font.Light
                        color: OnboardingPalette.faded(OnboardingPalette.accent, 0.7)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "0:01:38"
                        textFormat: Text.PlainText
                        font.pointSize: 7.5
                        color: OnboardingPalette.white(0.28)
                    }
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Screenshot · 0:01:38"
                textFormat: Text.PlainText
                font.pointSize: 7.5
                font.italic: true
                color: OnboardingPalette.white(0.28)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Rectangle {
                Layout.preferredWidth: panel.appeared ? 180 : 0
                Layout.preferredHeight: 2
                Layout.bottomMargin: 4
                radius: 1
                color: OnboardingPalette.accent
                Behavior on Layout.preferredWidth { SequentialAnimation { PauseAnimation { duration: 200 } NumberAnimation { duration: 450; easing.type: Easing.OutQuad } } }
            }
            Repeater {
                model: panel.textLines
                delegate: RisingItem {
                    id: line
                    required property int index
                    readonly property string lineText: panel.fakeLines[index]
                    rise: 4
                    Layout.fillWidth: true
                    implicitHeight: lineText.length > 0 ? label.implicitHeight : 4
                    Text {
                        id: label
                        width: parent.width
                        visible: line.lineText.length > 0
                        text: line.lineText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: 8.5
                        color: OnboardingPalette.white(0.58)
                    }
                }
            }
        }
    }
}
