pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Design

// The assistant's round mark: an orange disc with "sparkles". The header draws it larger.
//   OrblyAvatar { }                                   // 24 pt, at the head of each answer
Item {
    id: avatar
    property real diameter: 24
    property real symbolSize: 9
    property real shadowOpacity: 0.28
    property real shadowRadius: 3
    property real shadowOffsetY: 2

    implicitWidth: diameter
    implicitHeight: diameter

    SoftShadow {
        anchors.fill: parent
        surfaceRadius: avatar.diameter / 2
        shadowRadius: avatar.shadowRadius
        offsetY: avatar.shadowOffsetY
        shadowColor: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, avatar.shadowOpacity)
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.orange }
            GradientStop { position: 1; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.65) }
        }
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: "sparkles"
        pointSize: avatar.symbolSize
        font.weight: Font.DemiBold
        color: "white"
    }
}
