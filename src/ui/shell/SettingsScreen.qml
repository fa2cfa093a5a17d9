import QtQuick
import Corvinta.Design
import Corvinta.State

// The content of the settings sheet: SettingsView of Corvinta.Settings.
// Until that module lands, an empty state with "Done". It closes its sheet itself
// (ViewEnvironment.dismiss()).
Item {
    id: screen
    required property AppState appState
    required property SettingsStore settings

    EmptyStateView {
        anchors.centerIn: parent
        title: "Settings"
        detail: "Notifications, updates, your profile and meeting storage."
        icon: "gearshape"
    }
    LiquidButtonStyle {
        objectName: "settingsDone"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        text: "Done"
        onClicked: screen.ViewEnvironment.dismiss()
    }
}
