pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Tour step 6: seven lines of meeting notes (heading, subheadings, bullets, checkboxes)
// arriving one by one (0.18 s apart by default).
Item {
    id: panel
    readonly property var lines: [
        { kind: "heading", text: "Q3 Business Review" },
        { kind: "subheading", text: "Key Decisions" },
        { kind: "bullet", text: "Revenue up 18% YoY, driven by enterprise" },
        { kind: "bullet", text: "Q4 budget increased by 20%" },
        { kind: "checkbox", text: "Follow up with sales team on pipeline" },
        { kind: "subheading", text: "Action Items" },
        { kind: "checkbox", text: "Draft Q4 roadmap — due end of week" }
    ]
    required property TourTimings timings
    property int visibleCount: 0

    RevealClock {
        count: panel.lines.length
        firstMs: panel.timings.notesFirstRevealMs
        stepMs: panel.timings.notesRevealStepMs
        onRevealed: shown => panel.visibleCount = shown
    }

    ColumnLayout {
        objectName: "noteLines"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 6
        Repeater {
            model: panel.visibleCount
            delegate: RisingItem {
                id: line
                required property int index
                readonly property string kind: panel.lines[index].kind
                readonly property string lineText: panel.lines[index].text
                rise: 5
                Layout.fillWidth: true
                Layout.topMargin: kind === "subheading" ? 4 : 0
                Layout.bottomMargin: kind === "heading" ? 2 : 0
                implicitHeight: Math.max(lineLabel.implicitHeight, 16)
                Rectangle {
                    visible: line.kind === "heading"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3; height: 16; radius: 2
                    color: OnboardingPalette.accent
                }
                Text {
                    visible: line.kind === "bullet" || line.kind === "checkbox"
                    width: line.kind === "checkbox" ? 14 : 12
                    horizontalAlignment: Text.AlignHCenter
                    anchors.baseline: lineLabel.baseline
                    text: line.kind === "bullet" ? "•" : "☐"
                    textFormat: Text.PlainText
                    font.pointSize: line.kind === "bullet" ? 8.5 : 9
                    color: line.kind === "bullet" ? OnboardingPalette.faded(OnboardingPalette.accent, 0.7) : OnboardingPalette.white(0.36)
                }
                Text {
                    id: lineLabel
                    x: line.kind === "heading" ? 11 : line.kind === "bullet" ? 20 : line.kind === "checkbox" ? 22 : 0
                    width: parent.width - x
                    text: line.lineText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: line.kind === "heading" ? 10.5 : 9
                    font.weight: line.kind === "heading" ? Font.Bold : line.kind === "subheading" ? Font.DemiBold : Font.Normal
                    color: line.kind === "heading" ? "white" : OnboardingPalette.white(line.kind === "subheading" ? 0.62 : 0.7)
                }
            }
        }
    }
}
