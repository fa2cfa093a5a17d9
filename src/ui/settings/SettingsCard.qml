import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// The card of a settings section: rows on the regular material inside a rounded rectangle
// with a hairline border. Rows are separated by SettingsDivider.
//   SettingsCard { SettingsToggleRow { … } SettingsDivider {} SettingsToggleRow { … } }
Rectangle {
    id: card
    default property alias rows: column.data

    implicitHeight: column.implicitHeight
    radius: 12
    color: Theme.material
    border.color: Theme.borderSubtle
    border.width: 0.5

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
    }
}
