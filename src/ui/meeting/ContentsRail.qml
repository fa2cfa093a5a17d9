import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Meeting

// The contents rail beside a meeting's document: "CONTENTS", a link to each section the
// meeting has (scrolling when the rail is shorter than they are) and, at its foot, the toggle
// between the document and the chat about the meeting. At least 168 wide, or as wide as its
// longest label needs. It only asks: sectionChosen() and chatToggled().
//   ContentsRail { doc: doc; showOrbly: view.showOrbly; activeSection: view.activeSection
//                  onSectionChosen: id => view.chooseSection(id); onChatToggled: view.showOrbly = !view.showOrbly }
Rectangle {
    id: rail
    required property MeetingDocumentModel doc
    required property bool showOrbly
    required property string activeSection
    signal sectionChosen(string sectionId)
    signal chatToggled()

    function isActiveLink(id: string): bool {
        return !showOrbly && activeSection === id
    }

    // 168 wide, or as wide as its longest label needs in the system's font.
    implicitWidth: Math.max(168, links.widestLink + 16, chatToggle.neededWidth + 16)
    color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.016)
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Text {
            Layout.leftMargin: 16
            Layout.topMargin: 18
            Layout.bottomMargin: 10
            text: "CONTENTS"
            textFormat: Text.PlainText
            font.pointSize: 9
            font.weight: Font.Bold
            font.letterSpacing: 1
            color: Theme.labelTertiary
        }
        // The links scroll when the rail is shorter than they are (a header grown
        // by a long title), so the chat toggle stays at the rail's foot.
        Flickable {
            objectName: "railLinks"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: links.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: links.height > parent.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
        Column {
            id: links
            x: 8
            width: parent.width - 16
            spacing: 2
            readonly property real widestLink: Math.max(0, ...Array.from(children, link => link.implicitWidth))
            RailLink { objectName: "rail_notes"; width: parent.width; label: "Meeting Notes"; icon: "list.bullet.clipboard"; active: rail.isActiveLink("notes"); onClicked: rail.sectionChosen("notes") }
            RailLink { objectName: "rail_summary"; visible: rail.doc.showsSummary; width: parent.width; label: "Summary"; icon: "sparkles"; active: rail.isActiveLink("summary"); onClicked: rail.sectionChosen("summary") }
            RailLink { objectName: "rail_userNotes"; visible: rail.doc.showsUserNotes; width: parent.width; label: "Your Notes"; icon: "pencil.and.scribble"; active: rail.isActiveLink("userNotes"); onClicked: rail.sectionChosen("userNotes") }
            RailLink { objectName: "rail_screenshots"; visible: rail.doc.showsScreenshots; width: parent.width; label: "Screenshots"; icon: "photo.stack"; active: rail.isActiveLink("screenshots"); onClicked: rail.sectionChosen("screenshots") }
            RailLink { objectName: "rail_visualWalk"; visible: rail.doc.showsScreenshots; width: parent.width; label: "Visual Walk"; icon: "play.square.stack"; beta: true; active: rail.isActiveLink("visualWalk"); onClicked: rail.sectionChosen("visualWalk") }
            RailLink { objectName: "rail_transcript"; visible: rail.doc.showsTranscript; width: parent.width; label: "Transcript"; icon: "waveform"; active: rail.isActiveLink("transcript"); onClicked: rail.sectionChosen("transcript") }
        }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitHeight: 1
            color: Theme.separator
        }
        // The chat toggle.
        Item {
            id: chatToggle
            objectName: "chatToggle"
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitHeight: toggleRow.implicitHeight + 20
            readonly property string label: rail.showOrbly ? "Back to Notes" : "Ask Orbly"
            // Either label fits, so the rail keeps its width when the label changes.
            readonly property real neededWidth: 12 + 24 + 9 + Math.max(askMetrics.advanceWidth, backMetrics.advanceWidth) + 12
            TextMetrics { id: askMetrics; font: chatToggleLabel.font; text: "Ask Orbly" }
            TextMetrics { id: backMetrics; font: chatToggleLabel.font; text: "Back to Notes" }
            Accessible.role: Accessible.Button
            Accessible.name: label
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.08)
                border.width: 1
                border.color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.18)
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                visible: rail.showOrbly
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Theme.orange }
                    GradientStop { position: 1.0; color: Theme.orangeGlowEnd }
                }
            }
            Row {
                id: toggleRow
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 9
                Rectangle {
                    width: 24
                    height: 24
                    radius: 12
                    color: rail.showOrbly ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "sparkles"
                        pointSize: 10
                        font.weight: Font.Bold
                        color: rail.showOrbly ? "white" : Theme.orange
                    }
                }
                Text {
                    id: chatToggleLabel
                    objectName: "chatToggleLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: chatToggle.label
                    textFormat: Text.PlainText
                    font.pointSize: 12
                    font.weight: Font.DemiBold
                    color: rail.showOrbly ? "white" : Theme.orange
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: rail.chatToggled()
            }
        }
    }
}
