import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// The one way a meeting's document opens: a sheet of at least 800 × 600 with "Close" that
// shows the document of the meeting with `meetingId`. The document itself comes from the
// meeting screens (`documentComponent`, given a `meetingId` property); without one the sheet
// shows the meeting's title.
//   MeetingDetailSheet { meetingId: openId; presented: openId !== ""; onClosed: openId = "" }
ModalSheet {
    id: sheet
    property string meetingId
    property string meetingTitle
    property Component documentComponent: null
    minimumWidth: 800
    minimumHeight: 600

    Item {
        anchors.fill: parent
        LiquidButtonStyle {
            id: closeButton
            objectName: "closeSheetButton"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 10
            z: 1
            text: "Close"
            onClicked: sheet.close()
        }
        Loader {
            id: document
            anchors.fill: parent
            // A document with a toolbar row of its own keeps "Close" at that row's left.
            anchors.topMargin: item && item.hasOwnProperty("sharesSheetToolbar") ? 0 : closeButton.height + 20
            active: sheet.opened && sheet.meetingId.length > 0
            sourceComponent: sheet.documentComponent !== null ? sheet.documentComponent : fallback
            onLoaded: if (item.hasOwnProperty("meetingId")) item.meetingId = Qt.binding(() => sheet.meetingId)
        }
        Component {
            id: fallback
            Text {
                text: sheet.meetingTitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 20
                font.weight: Font.Bold
                color: Theme.labelPrimary
            }
        }
    }
}
