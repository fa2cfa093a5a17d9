import QtQuick
import QtQuick.Controls.Basic
import Corvinta.Shell

// The one main window: its root is the main view.
ApplicationWindow {
    id: window
    required property var appState
    required property var perms
    required property var settings

    width: 1300
    height: 860
    minimumWidth: 1040
    minimumHeight: 680
    visible: true
    title: "Corvinta"
    color: Theme.windowBackground

    MainView {
        anchors.fill: parent
        appState: window.appState
        perms: window.perms
        settings: window.settings
    }
}
