import QtQuick
import QtTest
import Corvinta.Shell

TestCase {
    id: testCase
    name: "DesignSystem"
    width: 400
    height: 300
    when: windowShown

    Component { id: loaderComponent; LiquidOrbLoader { text: "Extracting notes…" } }
    Component { id: modifierComponent; GlassCardModifier { width: 100; height: 60 } }
    Component { id: buttonComponent; LiquidButtonStyle { text: "Download"; width: 120; height: 32 } }

    function test_themeValues() {
        compare(Theme.defaultContentFontSize, 13.5)
        fuzzyCompare(Theme.orange.r, 0.97, 0.005)
        fuzzyCompare(Theme.orangeSoft.a, 0.12, 0.005)
        fuzzyCompare(Theme.recordingRed.g, 0.18, 0.005)
    }

    function test_orbCirclesScaleInOppositeDirections() {
        var loader = createTemporaryObject(loaderComponent, testCase)
        loader.animating = false
        loader.pulse = 1.2
        fuzzyCompare(loader.outerScale, 1.2, 0.0001)
        fuzzyCompare(loader.innerScale, 0.8, 0.0001)
    }

    function test_cardShadows_data() {
        return [
            { tag: "flat", elevated: false, radius: 8, offset: 2, opacity: 0.06 },
            { tag: "elevated", elevated: true, radius: 20, offset: 6, opacity: 0.10 },
        ]
    }
    function test_cardShadows(data) {
        var card = createTemporaryObject(modifierComponent, testCase, { elevated: data.elevated })
        compare(card.shadowRadius, data.radius)
        compare(card.shadowOffsetY, data.offset)
        fuzzyCompare(card.shadowOpacity, data.opacity, 0.0001)
    }

    function test_buttonPressScalesAndDims_data() {
        return [ { tag: "primary", primary: true, opacity: 0.78 },
                 { tag: "secondary", primary: false, opacity: 1.0 } ]
    }
    function test_buttonPressScalesAndDims(data) {
        var button = createTemporaryObject(buttonComponent, testCase, { isPrimary: data.primary })
        button.down = true
        tryCompare(button, "scale", 0.97)
        tryVerify(function () { return Math.abs(button.background.opacity - data.opacity) < 0.001 })
        button.down = false
        tryCompare(button, "scale", 1.0, 500)
        tryCompare(button.background, "opacity", 1.0, 500)
    }
}
