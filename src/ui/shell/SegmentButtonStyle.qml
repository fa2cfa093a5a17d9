import QtQuick
import QtQuick.Controls
import Corvinta.Design

// One segment of the calendar granularity picker.
AbstractButton {
    id: segment
    property bool isSelected: false
    horizontalPadding: 14
    verticalPadding: 5
    scale: down ? 0.96 : 1
    Behavior on scale { NumberAnimation { duration: 80 } }
    contentItem: Text {
        text: segment.text
        font.pointSize: 12
        font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
        color: segment.isSelected ? Theme.labelPrimary : Theme.labelSecondary
    }
    background: Rectangle {
        radius: height / 2
        color: segment.isSelected ? Theme.windowBackground : "transparent"
    }
}
