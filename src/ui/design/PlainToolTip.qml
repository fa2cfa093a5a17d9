import QtQuick
import QtQuick.Controls

// The tooltip of every control. Its text is shown as plain text, always: the start of a
// meeting's notes or a model's words may hold markup ("<img src=…>"), which would otherwise be
// drawn, and fetched, as rich text.
//   AbstractButton { id: button; PlainToolTip { visible: button.hovered; text: "New chat" } }
ToolTip {
    id: tip
    objectName: "plainToolTip"
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
