import QtQuick
import Corvinta.Design
import Corvinta.Calendar

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// The hour axis: "12 AM" at the top, noon in the primary style, "12 AM" again at the bottom;
// with today shown, the current-time pill.
//   TimeAxis { screen: calendar; isToday: true; width: 54 }
Item {
    id: axis
    required property CalendarScreenModel screen
    property bool isToday: false
    property real hourHeight: 130
    // How far a label sits above its hour line, so that it straddles the line.
    readonly property real labelRise: 7
    height: 24 * hourHeight

    Column {
        Repeater {
            model: 25
            Item {
                id: row
                required property int index
                objectName: "H_" + index
                width: axis.width
                height: index < 24 ? axis.hourHeight : 1
                Row {
                    objectName: "hourLabel"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    y: -axis.labelRise
                    spacing: 2
                    Text {
                        text: axis.screen.hourLabelNumber(row.index)
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: row.index === 12 ? Theme.labelPrimary : Theme.labelTertiary
                    }
                    Text {
                        topPadding: 1
                        text: axis.screen.hourLabelSuffix(row.index)
                        textFormat: Text.PlainText
                        font.pixelSize: 8
                        color: Theme.labelQuaternary
                    }
                }
            }
        }
    }
    Loader {
        objectName: "pill"
        active: axis.isToday
        width: axis.width
        sourceComponent: TimeAxisPill { screen: axis.screen; hourHeight: axis.hourHeight; width: axis.width }
    }
}
