import QtQuick
import QtQuick.Controls

// A plain button whose label is one symbol (a clear cross, a pencil, a trash can): the pointer
// clicks it, Tab reaches it, Space, Return or Enter press it, and the focus frame shows it. The
// symbol keeps its colour when disabled: the user gives the colour of each state.
//   SymbolButton { symbol: "xmark.circle.fill"; color: Theme.labelTertiary; onClicked: field.clear() }
AbstractButton {
    id: control
    property string symbol
    property color color: Theme.labelPrimary
    property real pointSize: 14

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: event => control.pressByKey(event)
    Keys.onEnterPressed: event => control.pressByKey(event)

    // Return with Ctrl, Alt or Meta goes on to the parents (a Ctrl+Return of the editor around).
    function pressByKey(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) {
            event.accepted = false
            return
        }
        control.clicked()
    }

    contentItem: SymbolIcon {
        name: control.symbol
        pointSize: control.pointSize
        color: control.color
    }
    background: FocusFrame {
        shown: control.visualFocus
        radius: 4
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
