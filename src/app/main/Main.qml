import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State
import Corvinta.Shell

// The one main window: its root is the main view.
ApplicationWindow {
    id: window
    required property AppState appState
    required property PermissionManager perms
    required property SettingsStore settings

    width: 1300
    height: 860
    minimumWidth: 1040
    minimumHeight: 680
    visible: true
    title: "Corvinta"
    color: Theme.windowBackground

    WindowTransparencyConfigurator { anchors.fill: parent }

    MainView {
        anchors.fill: parent
        appState: window.appState
        perms: window.perms
        settings: window.settings
    }
}
