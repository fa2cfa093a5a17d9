import QtQuick

// The glass card look at corner radius 18, elevated, with the standard padding around the
// content placed on it.
//   GlassDockModifier { Row { … } }
Item {
    id: dock
    readonly property real padding: 16
    default property alias content: inner.data
    GlassCardModifier {
        anchors.fill: parent
        cornerRadius: 18
        elevated: true
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: dock.padding
        }
    }
}
