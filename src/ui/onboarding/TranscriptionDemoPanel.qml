pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Tour step 5: three time-stamped transcript lines arriving one by one (0.65 s apart by
// default) under a status line.
Item {
    id: panel
    readonly property var lines: [
        { ts: "0:01:12", text: "Let's kick off with the Q3 review. Revenue is up 18% year-on-year." },
        { ts: "0:01:24", text: "The enterprise segment drove most of that growth this quarter." },
        { ts: "0:01:38", text: "Agreed — let's increase the Q4 budget by 20% to keep the momentum." }
    ]
    required property TourTimings timings
    property int visibleCount: 0

    RevealClock {
        count: panel.lines.length
        firstMs: panel.timings.transcriptionFirstRevealMs
        stepMs: panel.timings.transcriptionRevealStepMs
        onRevealed: shown => panel.visibleCount = shown
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 10
        Row {
            Layout.bottomMargin: 4
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6; height: 6; radius: 3
                color: OnboardingPalette.accent
                opacity: panel.visibleCount > 0 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
            }
            Text {
                objectName: "transcriptionStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.visibleCount < panel.lines.length ? "Transcribing…" : "Transcription complete"
                textFormat: Text.PlainText
                font.pointSize: 8
                font.weight: Font.Medium
                color: OnboardingPalette.white(0.38)
            }
        }
        Repeater {
            model: panel.visibleCount
            delegate: RisingItem {
                id: line
                required property int index
                rise: 8
                Layout.fillWidth: true
                implicitHeight: lineRow.implicitHeight + 20
                Rectangle { anchors.fill: parent; radius: 9; color: OnboardingPalette.white(0.04) }
                RowLayout {
                    id: lineRow
                    x: 10; y: 10
                    width: parent.width - 20
                    spacing: 10
                    Text {
                        Layout.preferredWidth: 48
                        Layout.alignment: Qt.AlignTop
                        text: panel.lines[line.index].ts
                        textFormat: Text.PlainText
                        font.pointSize: 8
                        font.weight: Font.Medium
                        color: OnboardingPalette.faded(OnboardingPalette.accent, 0.75)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: panel.lines[line.index].text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.15
                        font.pointSize: 9.5
                        color: OnboardingPalette.white(0.75)
                    }
                }
            }
        }
    }
}
