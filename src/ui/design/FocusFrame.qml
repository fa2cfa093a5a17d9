import QtQuick

// The keyboard-focus frame: a 2-point outline in Theme.borderFocus around its parent, drawn
// while `shown` (a control reached by Tab or Backtab).
//   FocusFrame { shown: control.visualFocus; radius: 8 }
Rectangle {
    objectName: "focusFrame"
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -2
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.borderFocus
}
