import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State
import Corvinta.Meeting

// The screen captures: the count with a navigator ("‹", "n / count", "›") over a strip of
// thumbnails; the current one is outlined in orange and kept centred. A tap makes a thumbnail
// current and asks for its detail sheet.
//   ScreenshotsSection { doc: documentModel; index: view.screenshotIndex
//                        onIndexEdited: i => view.screenshotIndex = i; onOpened: shot => ... }
Column {
    id: section
    required property MeetingDocumentModel doc
    required property int index
    signal indexEdited(int index)
    signal opened(meetingScreenshot shot)
    readonly property int count: doc.screenshotCount
    readonly property alias strip: strip
    spacing: 10

    onIndexChanged: centreTimer.restart()
    // Centres after the index change has been drawn, eased over 0.22 s.
    Timer {
        id: centreTimer
        interval: 0
        onTriggered: {
            const entry = thumbnails.itemAt(section.index)
            if (!entry)
                return
            const target = entry.x + entry.width / 2 - strip.width / 2
            scrollAnimation.to = Math.max(0, Math.min(target, strip.contentWidth - strip.width))
            scrollAnimation.restart()
        }
    }
    NumberAnimation {
        id: scrollAnimation
        target: strip
        property: "contentX"
        duration: 220
        easing.type: Easing.InOutQuad
    }

    RowLayout {
        x: 32
        width: section.width - 64
        Text {
            objectName: "captureCount"
            text: section.doc.screenshotCountText
            textFormat: Text.PlainText
            font.pointSize: 11
            font.weight: Font.Medium
            color: Theme.labelSecondary
        }
        Item { Layout.fillWidth: true; implicitHeight: 1 }
        Row {
            spacing: 4
            AbstractButton {
                id: previous
                objectName: "previousShotButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: section.index > 0
                width: 18; height: 18
                Accessible.name: "Previous screenshot"
                onClicked: section.indexEdited(Math.max(section.index - 1, 0))
                contentItem: SymbolIcon {
                    name: "chevron.left"
                    pointSize: 11
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    color: section.index >= 1 ? Theme.orange
                        : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.25)
                }
            }
            Text {
                objectName: "positionLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(44, implicitWidth)
                horizontalAlignment: Text.AlignHCenter
                text: (section.index + 1) + " / " + section.count
                textFormat: Text.PlainText
                font.pointSize: 10
                color: Theme.labelTertiary
            }
            AbstractButton {
                objectName: "nextShotButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: section.index < section.count - 1
                width: 18; height: 18
                Accessible.name: "Next screenshot"
                onClicked: section.indexEdited(Math.min(section.index + 1, section.count - 1))
                contentItem: SymbolIcon {
                    name: "chevron.right"
                    pointSize: 11
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    color: section.index < section.count - 1 ? Theme.orange
                        : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.25)
                }
            }
        }
    }

    Flickable {
        id: strip
        objectName: "thumbnailStrip"
        width: section.width
        height: stripRow.implicitHeight + 8
        contentWidth: stripRow.implicitWidth + 64
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: stripRow
            x: 32
            y: 4
            spacing: 10
            Repeater {
                id: thumbnails
                model: section.doc.meeting.screenshots
                onItemAdded: (index, item) => {
                    const entry = item as ThumbnailEntry
                    entry.current = Qt.binding(() => entry.index === section.index)
                    entry.tapped.connect(() => {
                        section.indexEdited(entry.index)
                        section.opened(entry.modelData)
                    })
                }
                delegate: ThumbnailEntry {}
            }
        }
    }
}
