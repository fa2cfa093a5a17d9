import QtQuick
import Corvinta.Design

// The calendar granularity picker: one segment per option. It shows `selection` and reports a
// click through selected(); the owner sets the selection, so its binding is never broken.
Rectangle {
    id: picker
    property string selection
    property list<string> options
    signal selected(string option)

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Theme.thinMaterial
    border.color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
    border.width: 1
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: picker.options
            delegate: SegmentButtonStyle {
                required property string modelData
                objectName: "segment-" + modelData
                text: modelData
                isSelected: modelData === picker.selection
                onClicked: picker.selected(modelData)
            }
        }
    }
}
