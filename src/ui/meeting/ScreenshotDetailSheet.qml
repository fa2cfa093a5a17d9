import QtQuick
import Corvinta.Design

// The sheet around ScreenshotDetailView, at least 760 × 480; shown while `presented`.
//   ScreenshotDetailSheet { imageFileURL: shot.imageFileURL; formattedTimestamp: shot.formattedTimestamp
//                           presented: hasChosen; onClosed: hasChosen = false }
ModalSheet {
    id: sheet
    property url imageFileURL
    property string formattedTimestamp: "0:00"
    minimumWidth: 760
    minimumHeight: 480
    ScreenshotDetailView {
        anchors.fill: parent
        imageFileURL: sheet.opened || sheet.visible ? sheet.imageFileURL : ""
        formattedTimestamp: sheet.formattedTimestamp
        onDone: sheet.close()
    }
}
