pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvinta.Design
import Corvinta.State

// The state of the assistant's model: "Loading…", "Thinking…" (a pulsing dot), "Ready" or
// "Idle", the first that holds.
//   ModelStatusBadge { agent: appState.orblyAgent }
Rectangle {
    id: badge
    required property OrblyAgentService agent
    // Set when the "Thinking…" dot first shows; never reset while the badge exists.
    property bool pulsing: false

    // 0 loading, 1 generating, 2 ready, 3 idle
    readonly property int status: agent.isLoadingModel ? 0 : agent.isGenerating ? 1 : agent.isModelLoaded ? 2 : 3
    readonly property string statusText: ["Loading…", "Thinking…", "Ready", "Idle"][status]

    objectName: "modelStatusBadge"
    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Theme.thinMaterial
    border.width: 1
    border.color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.06)

    onStatusChanged: if (status === 1) pulsing = true
    Component.onCompleted: if (status === 1) pulsing = true

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Item {
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.status === 0
            BusyIndicator {
                anchors.centerIn: parent
                width: 22
                height: 22
                scale: 0.55
                running: parent.visible
            }
        }
        Rectangle {
            id: dot
            objectName: "statusDot"
            visible: badge.status !== 0
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: badge.status === 1 ? Theme.orange
                 : badge.status === 2 ? Theme.green
                 : Qt.rgba(Theme.labelSecondary.r, Theme.labelSecondary.g, Theme.labelSecondary.b, 0.3)
            SequentialAnimation on opacity {
                running: badge.pulsing && badge.status === 1
                loops: Animation.Infinite
                onStopped: dot.opacity = 1
                NumberAnimation { to: 0.3; duration: 650; easing.type: Easing.InOutQuad }
                NumberAnimation { to: 1.0; duration: 650; easing.type: Easing.InOutQuad }
            }
        }
        Text {
            objectName: "statusText"
            text: badge.statusText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: badge.status === 1 ? Theme.orange : badge.status === 3 ? Theme.labelTertiary : Theme.labelSecondary
        }
    }
}
