import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design

// The one way a meeting's document opens: a sheet of at least 800 × 600 with "Close" that
// shows the document of the meeting with `meetingId`. The document itself comes from the
// meeting screens (`documentComponent`, given a `meetingId` property).
//   MeetingDetailSheet { meetingId: openId; documentComponent: meetingDocument
//                        presented: openId !== ""; onClosed: openId = "" }
ModalSheet {
    id: sheet
    property string meetingId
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
            sourceComponent: sheet.documentComponent
            onLoaded: if (item.hasOwnProperty("meetingId")) item.meetingId = Qt.binding(() => sheet.meetingId)
        }
    }
}
