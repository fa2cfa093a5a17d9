import QtQuick
import QtQuick.Window
import QtTest
import Corvinta.Design
import Corvinta.Testing

// What the desktop draws of a window: its background made clear only where a compositor
// offers an alpha channel, and a glass card that clips its content to its rounded shape.
// Drawn on the X server (the offscreen platform has no compositor and draws no masks).
TestCase {
    id: testCase
    name: "WindowSurface"
    width: 400
    height: 300
    when: windowShown
    visible: true

    readonly property color opaqueBackground: "#204060"

    Component {
        id: configuredWindow
        Window {
            property alias configurator: configurator
            width: 160
            height: 100
            visible: true
            color: testCase.opaqueBackground
            WindowTransparencyConfigurator { id: configurator; anchors.fill: parent }
        }
    }

    // A card with a red fill that reaches 10 px past the card on every side.
    Component {
        id: cardHost
        Rectangle {
            property alias card: card
            width: 300
            height: 220
            color: "white"
            GlassCard {
                id: card
                x: 50
                y: 50
                width: 200
                height: 120
                padding: 16
                cornerRadius: 24
                Rectangle {
                    x: -26
                    y: -26
                    width: 220
                    height: 140
                    color: "red"
                }
            }
        }
    }

    function onTheXServer() {
        if (Qt.platform.pluginName !== "xcb")
            skip("needs the X server")
    }

    function cleanup() {
        TestApp.holdCompositorSelection(false)
    }

    function test_transparency_data() {
        return [
            { tag: "no compositor", compositor: false },
            { tag: "compositor", compositor: true },
        ]
    }
    function test_transparency(data) {
        onTheXServer()
        if (data.compositor)
            verify(TestApp.holdCompositorSelection(true), "took the compositing manager's selection")
        const window = createTemporaryObject(configuredWindow, testCase)
        tryCompare(window.configurator, "decided", true)
        compare(window.configurator.applied, data.compositor)
        waitForRendering(window.contentItem)
        const image = grabImage(window.contentItem)
        const middle = { x: image.width / 2, y: image.height / 2 }
        if (data.compositor) {
            compare(window.color.a, 0)
            compare(image.alpha(middle.x, middle.y), 0)
        } else {
            verify(Qt.colorEqual(window.color, testCase.opaqueBackground))
            compare(image.alpha(middle.x, middle.y), 255)
            compare(image.blue(middle.x, middle.y), 0x60)
        }
    }

    function isRed(image, x, y) {
        return image.red(x, y) > 200 && image.green(x, y) < 80 && image.blue(x, y) < 80
    }

    // Points in the host's coordinates; the card spans 50…250 × 50…170 with corners of 24.
    function test_glassCardClip_data() {
        return [
            { tag: "clipped", clip: true },
            { tag: "unclipped", clip: false },
        ]
    }
    function test_glassCardClip(data) {
        onTheXServer()
        const host = createTemporaryObject(cardHost, testCase)
        host.card.clipContent = data.clip
        waitForRendering(host)
        const image = grabImage(host)
        const inside = [[150, 110], [55, 110], [245, 110], [150, 55], [150, 165], [60, 60], [240, 160]]
        for (const [x, y] of inside)
            verify(isRed(image, x, y), `content at ${x},${y}`)
        // Outside the card's rectangle, and inside it but outside its rounded corners.
        const outside = [[45, 110], [255, 110], [150, 45], [150, 175], [52, 52], [248, 52], [52, 168], [248, 168]]
        for (const [x, y] of outside)
            compare(isRed(image, x, y), !data.clip, `content at ${x},${y}`)
    }
}
