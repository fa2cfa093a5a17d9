pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// Tour step 10: a search for "Q3 revenue" finding two meetings, and the export formats.
Item {
    id: panel
    readonly property var results: [
        { title: "Q3 Business Review · Yesterday", excerpt: "…revenue is up 18% year-on-year…" },
        { title: "Team Sync · Oct 14", excerpt: "…Q4 roadmap deadline is end of month…" }
    ]
    readonly property list<string> formats: ["PDF", "Markdown"]
    required property TourTimings timings
    property bool appeared: false
    property int resultCount: 0
    readonly property int shownCount: Math.min(resultCount, 2)
    Component.onCompleted: appeared = true
    RevealClock {
        count: panel.results.length
        firstMs: panel.timings.searchFirstRevealMs
        stepMs: panel.timings.searchRevealStepMs
        onRevealed: shown => panel.resultCount = shown
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: bar.implicitHeight + 20
            radius: 10
            color: OnboardingPalette.white(0.07)
            border.width: 1
            border.color: OnboardingPalette.white(0.12)
            scale: panel.appeared ? 1 : 0.94
            opacity: panel.appeared ? 1 : 0
            Behavior on scale { NumberAnimation { duration: 440; easing.type: Easing.OutBack } }
            Behavior on opacity { NumberAnimation { duration: 300 } }
            RowLayout {
                id: bar
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                SymbolIcon { name: "magnifyingglass"; pointSize: 10; color: OnboardingPalette.white(0.36) }
                Text { text: "Q3 revenue"; textFormat: Text.PlainText; font.pointSize: 10; color: OnboardingPalette.white(0.65) }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "resultCount"
                    text: panel.shownCount + " result" + (panel.resultCount === 1 ? "" : "s")
                    textFormat: Text.PlainText
                    font.pointSize: 8.5
                    font.weight: Font.Medium
                    color: OnboardingPalette.accent
                    opacity: panel.appeared ? 1 : 0
                    Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 500 } NumberAnimation { duration: 250; easing.type: Easing.OutQuad } } }
                }
            }
        }
        Repeater {
            model: Math.min(panel.resultCount, panel.results.length)
            delegate: RisingItem {
                id: result
                required property int index
                rise: 6
                Layout.fillWidth: true
                implicitHeight: texts.implicitHeight + 18
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: OnboardingPalette.white(0.05)
                    border.width: 1
                    border.color: OnboardingPalette.white(0.09)
                }
                Column {
                    id: texts
                    x: 12; y: 9
                    width: parent.width - 24
                    spacing: 3
                    Text { text: panel.results[result.index].title; textFormat: Text.PlainText; font.pointSize: 8.5; font.weight: Font.DemiBold; color: OnboardingPalette.white(0.76) }
                    Text { width: parent.width; text: panel.results[result.index].excerpt; textFormat: Text.PlainText; elide: Text.ElideRight; font.pointSize: 8.5; color: OnboardingPalette.white(0.4) }
                }
            }
        }
        Item { Layout.fillHeight: true }
        Row {
            spacing: 10
            opacity: panel.appeared ? 1 : 0
            Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 700 } NumberAnimation { duration: 400; easing.type: Easing.OutQuad } } }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "Export as:"; textFormat: Text.PlainText; font.pointSize: 8.5; color: OnboardingPalette.white(0.36) }
            Repeater {
                model: panel.formats
                delegate: Rectangle {
                    id: formatChip
                    required property string modelData
                    width: chipRow.implicitWidth + 24
                    height: chipRow.implicitHeight + 12
                    radius: 8
                    color: OnboardingPalette.white(0.08)
                    border.width: 1
                    border.color: OnboardingPalette.white(0.13)
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 5
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: formatChip.modelData === "PDF" ? "doc.richtext" : "doc.plaintext"; pointSize: 8; color: OnboardingPalette.white(0.7) }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: formatChip.modelData; textFormat: Text.PlainText; font.pointSize: 8.5; font.weight: Font.DemiBold; color: OnboardingPalette.white(0.7) }
                    }
                }
            }
        }
    }
}
