import QtQuick
import Qt5Compat.GraphicalEffects

// Clips what it holds to a rounded rectangle of `radius` (through a mask where the scene
// graph draws effects; a plain rectangular clip otherwise).
//   ClippedContent { radius: 12; Image { … } }
Item {
    id: root
    property real radius: 12
    default property alias content: holder.data

    clip: true
    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root.radius > 0 && root.width > 0 && root.height > 0
        // The effect is made beside the layered item, as a child of this root: it reads the
        // radius from there and its size from itself.
        layer.effect: OpacityMask {
            id: effect
            readonly property ClippedContent host: parent as ClippedContent
            maskSource: Rectangle {
                width: effect.width
                height: effect.height
                radius: effect.host ? effect.host.radius : 0
            }
        }
    }
}
