import QtQuick
import QtQuick.Controls
import Corvinta.Design

// The one modal surface: every sheet, dialog and overlay of the application is a ModalSheet.
// While open it blocks input to everything under it and holds the keyboard focus; Escape
// closes it, and so does close(), which its own content reaches through
// ViewEnvironment.dismiss(). `presented` drives it, bound to the owner's state; however the
// sheet closes, closed() follows, and the owner clears that state, so the sheet opens again
// the next time the state is set.
//   ModalSheet { presented: appState.navigation.selectedNavItem === AppState.NavigationItem.Models
//                onClosed: appState.navigation.selectedNavItem = AppState.NavigationItem.None
//                SettingsView { anchors.fill: parent } }
Popup {
    id: sheet
    property bool presented: false
    // A sheet floats in the middle at least this large; a cover fills the window.
    property real minimumWidth: 640
    property real minimumHeight: 520
    property bool cover: false
    default property alias content: body.data
    // Content made afresh each time the sheet opens and destroyed when it has closed:
    // `sheetContent` with `contentProperties` as its initial (required) properties.
    property Component sheetContent: null
    property var contentProperties: ({})
    property Item contentItemMade: null
    // Room above the made content (for controls the owner puts in the sheet itself).
    property real contentTopMargin: 0

    modal: true
    focus: true
    dim: !cover
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    readonly property real hostWidth: Overlay.overlay ? Overlay.overlay.width : minimumWidth
    readonly property real hostHeight: Overlay.overlay ? Overlay.overlay.height : minimumHeight
    width: cover ? hostWidth : Math.min(hostWidth, Math.max(minimumWidth, hostWidth * 0.6))
    height: cover ? hostHeight : Math.min(hostHeight, Math.max(minimumHeight, hostHeight * 0.7))
    padding: 0

    onPresentedChanged: presented ? open() : close()
    Component.onCompleted: if (presented) open()
    onAboutToShow: {
        if (sheetContent !== null && contentItemMade === null) {
            contentItemMade = sheetContent.createObject(body, contentProperties)
            contentItemMade.anchors.fill = body
            contentItemMade.anchors.topMargin = Qt.binding(() => sheet.contentTopMargin)
        }
    }
    onOpened: body.forceActiveFocus()
    onClosed: {
        if (contentItemMade !== null) {
            contentItemMade.destroy()
            contentItemMade = null
        }
    }

    // The window colour under the glass, so what lies beneath does not show through.
    background: Item {
        visible: !sheet.cover
        Rectangle { anchors.fill: parent; radius: 14; color: Theme.windowBackground }
        GlassCardModifier { anchors.fill: parent; cornerRadius: 14; elevated: true }
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    FocusScope {
        id: body
        anchors.fill: parent
        ViewEnvironment.dismissTarget: sheet
        focus: true
    }
}
