import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window

    // The loaded meetings (Meeting values), newest first.
    required property var meetings

    width: 960
    height: 640
    visible: true
    title: "Corvinta"

    ListView {
        id: list

        anchors.fill: parent
        anchors.margins: 24
        spacing: 4
        clip: true
        model: window.meetings
        visible: count > 0

        header: Label {
            text: "Meetings"
            font.pixelSize: 22
            font.bold: true
            bottomPadding: 12
        }

        delegate: ItemDelegate {
            id: row

            required property var modelData

            width: ListView.view.width
            contentItem: RowLayout {
                spacing: 16

                Label {
                    text: row.modelData.title
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    Layout.fillWidth: true
                }
                Label {
                    text: row.modelData.date.toLocaleString(Qt.locale(), Locale.ShortFormat)
                    opacity: 0.6
                }
                Label {
                    text: row.modelData.formattedDuration
                    opacity: 0.6
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 56
                }
            }
        }
    }

    Label {
        anchors.centerIn: parent
        visible: list.count === 0
        text: "No meetings yet"
        opacity: 0.6
        font.pixelSize: 15
    }
}
