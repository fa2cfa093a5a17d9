import QtQuick
import Corvinta.Design

// The calendar granularity picker: one segment per option. It shows `selection` and reports a
// click through selected(); the owner sets the selection, so its binding is never broken.
Rectangle {
    id: picker
    property string selection
    property list<string> options
    signal selected(string option)

    function rows(options: list<string>, selection: string): var {
        const result = []
        for (let i = 0; i < options.length; ++i)
            result.push({ option: options[i], selected: options[i] === selection })
        return result
    }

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
            // Each row carries its option and whether it is the selection, so the segments
            // read nothing but their row; their clicks are wired here.
            model: picker.rows(picker.options, picker.selection)
            delegate: SegmentButtonStyle {
                required property var modelData
                objectName: "segment-" + modelData.option
                text: modelData.option
                isSelected: modelData.selected
            }
            onItemAdded: (index, item) => item.clicked.connect(() => picker.selected(picker.options[index]))
        }
    }
}
