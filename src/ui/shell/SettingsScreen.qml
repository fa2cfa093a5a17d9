import QtQuick
import Corvinta.Design
import Corvinta.State
import Corvinta.Settings

// The content of the settings sheet: SettingsView, which closes its sheet itself
// (ViewEnvironment.dismiss()).
Item {
    id: screen
    required property AppState appState
    required property SettingsStore settings

    SettingsView {
        anchors.fill: parent
        appState: screen.appState
    }
}
