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
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: holder.width
                height: holder.height
                radius: root.radius
            }
        }
    }
}
