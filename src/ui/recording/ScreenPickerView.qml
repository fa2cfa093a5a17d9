import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
import Corvinta.Recording

// The sheet that asks what to sample on screen: "Audio Only", each display and up to twelve
// windows of other applications (on Wayland, the kinds of source the desktop's own chooser
// offers, with a note that it chooses). It starts nothing and never closes itself: `picked`
// hands the presenter the picker (whose makeFilter() is the answer) and whether "Skip" was
// pressed.
// The presenter calls show() each time the sheet opens.
//   ScreenPickerView { appState: state; onPicked: (picker, skip) => … }
Rectangle {
    id: view
    required property AppState appState
    readonly property alias picker: pickerModel
    signal picked(ScreenPickerModel picker, bool skip)
    implicitWidth: 520
    implicitHeight: column.implicitHeight
    color: Theme.windowBackground

    ScreenPickerModel {
        id: pickerModel
        objectName: "pickerModel"
        appState: view.appState
    }
    // A fresh start: "Audio Only" selected, the screens listed again.
    function show() {
        pickerModel.restart()
    }

    Column {
        id: column
        width: parent.width
        Column {
            width: parent.width
            topPadding: 20
            bottomPadding: 20
            spacing: 6
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "rectangle.dashed.badge.record"
                pointSize: 18
                color: Theme.labelPrimary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Capture Screen During Meeting"
                textFormat: Text.PlainText
                font.pointSize: 12
                font.bold: true
                color: Theme.labelPrimary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(340, view.width - 48)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "A screenshot is saved each time the content changes on screen."
                textFormat: Text.PlainText
                font.pointSize: 10
                color: Theme.labelSecondary
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.separator }
        Item {
            width: parent.width
            height: pickerModel.isLoading ? loading.implicitHeight + 80 : Math.min(380, grid.contentHeight + 28)
            Column {
                id: loading
                anchors.centerIn: parent
                visible: pickerModel.isLoading
                spacing: 8
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: pickerModel.isLoading }
                Text {
                    text: "Loading available screens…"
                    textFormat: Text.PlainText
                    color: Theme.labelSecondary
                }
            }
            GridView {
                id: grid
                objectName: "tileGrid"
                visible: !pickerModel.isLoading
                anchors.fill: parent
                anchors.margins: 14
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                // Adaptive columns between 148 and 180 wide, 10 apart.
                readonly property int columns: Math.max(1, Math.floor((width + 10) / (148 + 10)))
                cellWidth: Math.min(190, Math.floor(width / columns))
                cellHeight: 90 + 6 + 34 + 10
                model: pickerModel
                delegate: Item {
                    id: cell
                    required property int index
                    required property string thumbnail
                    required property string icon
                    required property string title
                    required property string subtitle
                    required property bool isSelected
                    width: (GridView.view as GridView).cellWidth
                    height: (GridView.view as GridView).cellHeight
                    PickerTile {
                        objectName: "pickerTile"
                        x: 5
                        width: cell.width - 10
                        thumbnail: cell.thumbnail
                        systemIcon: cell.icon
                        title: cell.title
                        subtitle: cell.subtitle
                        isSelected: cell.isSelected
                        onClicked: cell.GridView.view.model.select(cell.index)
                    }
                    // Only tiles the grid builds capture their thumbnail, once.
                    Component.onCompleted: GridView.view.model.loadThumbnail(cell.index)
                }
            }
        }
        // Where the desktop's own chooser picks the screen, the picker says so.
        Text {
            objectName: "chooserNote"
            visible: !pickerModel.isLoading && pickerModel.chooserNote.length > 0
            width: parent.width
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: pickerModel.chooserNote
            textFormat: Text.PlainText
            font.pointSize: 10
            color: Theme.labelSecondary
        }
        Rectangle { width: parent.width; height: 1; color: Theme.separator }
        Item {
            width: parent.width
            height: footer.implicitHeight + 32
            Row {
                id: footer
                anchors.fill: parent
                anchors.margins: 16
                LiquidButtonStyle {
                    id: skipButton
                    objectName: "pickerSkip"
                    text: "Skip"
                    onClicked: view.picked(pickerModel, true)
                }
                Item { width: footer.width - skipButton.width - primaryButton.width; height: 1 }
                LiquidButtonStyle {
                    id: primaryButton
                    objectName: "pickerPrimary"
                    isPrimary: pickerModel.primaryIsPrimary
                    text: pickerModel.primaryText
                    onClicked: view.picked(pickerModel, false)
                }
            }
        }
    }
}
