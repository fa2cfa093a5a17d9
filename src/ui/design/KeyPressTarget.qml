import QtQuick

// Lets a card or an event that opens on a click be reached with Tab and Backtab and pressed
// with Space, Return or Enter, drawn with the focus frame while it holds the focus and scrolled
// into the view that holds it. It fills the item that carries the click; `name` is what
// assistive tools read out.
//   KeyPressTarget { anchors.fill: parent; name: card.title; radius: 12; onActivated: open() }
Item {
    id: target
    objectName: "keyPressTarget"
    property string name
    property real radius: 0
    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()
    onActiveFocusChanged: if (activeFocus) reveal()

    // Scrolls the nearest scrolled view around the target just enough to show it whole.
    function reveal() {
        var view = parent
        while (view && !(view instanceof Flickable))
            view = view.parent
        if (!view)
            return
        var top = mapToItem(view.contentItem, 0, 0).y
        var lowest = view.originY + Math.max(0, view.contentHeight - view.height)
        var y = view.contentY
        if (top + height > y + view.height)
            y = top + height - view.height + 8
        if (top < y)
            y = top - 8
        view.contentY = Math.max(view.originY, Math.min(lowest, y))
    }

    FocusFrame {
        shown: target.activeFocus
        radius: target.radius + 2
    }
}
