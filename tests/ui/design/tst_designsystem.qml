import QtQuick
import QtTest
import QtQuick.Controls
import Corvinta.Design

TestCase {
    id: testCase
    name: "DesignSystem"
    width: 600
    height: 500
    when: windowShown
    visible: true

    Component { id: loaderComponent; LiquidOrbLoader { text: "Extracting notes…" } }
    Component { id: modifierComponent; GlassCardModifier { width: 100; height: 60 } }
    Component { id: buttonComponent; LiquidButtonStyle { text: "Download"; width: 120; height: 32 } }
    Component { id: menuComponent; Menu { DestructiveMenuItem { text: "Delete Meeting" } } }
    Component {
        id: fontTree
        Item {
            property alias outer: outer
            property alias inner: inner
            property alias deep: deep
            Item {
                id: outer
                Item {
                    id: inner
                    Text { id: deep; font.pointSize: ViewEnvironment.contentFontSize }
                }
            }
        }
    }
    Component {
        id: sheetHost
        Item {
            id: host
            anchors.fill: parent
            property bool shown: false
            property int underneathClicks: 0
            property alias sheet: sheet
            MouseArea { anchors.fill: parent; onClicked: host.underneathClicks++ }
            ModalSheet {
                id: sheet
                minimumWidth: 200
                minimumHeight: 150
                presented: host.shown
                onClosed: host.shown = false
                Item {
                    anchors.fill: parent
                    LiquidButtonStyle {
                        objectName: "closeFromContent"
                        text: "Close"
                        onClicked: ViewEnvironment.dismiss()
                    }
                }
            }
        }
    }

    Component {
        id: dialogHost
        Item {
            id: dialogs
            anchors.fill: parent
            property string waiting: ""
            property bool asking: false
            property bool alerting: false
            property var confirmedIds: []
            property int confirmations: 0
            property alias deleteDialog: deleteDialog
            property alias confirmation: confirmation
            property alias alert: alert
            DeleteMeetingDialog {
                id: deleteDialog
                meetingId: dialogs.waiting
                meetingTitle: "Weekly sync"
                presented: dialogs.waiting.length > 0
                onClosed: dialogs.waiting = ""
                onConfirmed: dialogs.confirmedIds = dialogs.confirmedIds.concat([deleteDialog.meetingId])
            }
            ConfirmationDialog {
                id: confirmation
                title: "Retake the onboarding tour?"
                message: "It starts again."
                confirmText: "Retake Tour"
                destructive: false
                presented: dialogs.asking
                onClosed: dialogs.asking = false
                onConfirmed: dialogs.confirmations++
            }
            AlertDialog {
                id: alert
                title: "Export Failed"
                message: "The folder is read-only."
                presented: dialogs.alerting
                onClosed: dialogs.alerting = false
            }
        }
    }

    function test_themeValues() {
        fuzzyCompare(Theme.orange.r, 0.97, 0.005)
        fuzzyCompare(Theme.orangeSoft.a, 0.12, 0.005)
        fuzzyCompare(Theme.recordingRed.g, 0.18, 0.005)
        // The interaction spring settles within about 0.35 s (response 0.22, damping 0.78).
        verify(Theme.interactionSpringDuration > 250 && Theme.interactionSpringDuration < 450)
    }

    function test_contentFontSizeIsInheritedAndSetBySubtree() {
        const tree = createTemporaryObject(fontTree, testCase)
        compare(tree.deep.ViewEnvironment.contentFontSize, 13.5)
        compare(tree.deep.font.pointSize, 13.5)
        tree.outer.ViewEnvironment.contentFontSize = 16
        compare(tree.deep.font.pointSize, 16)
        tree.inner.ViewEnvironment.contentFontSize = 18
        compare(tree.deep.font.pointSize, 18)
        tree.outer.ViewEnvironment.contentFontSize = 12
        compare(tree.deep.font.pointSize, 18)
        // Moved out of the subtree, it reads its new ancestors.
        tree.deep.parent = tree.outer
        compare(tree.deep.font.pointSize, 12)
    }

    function test_orbCirclesScaleInOppositeDirections() {
        const loader = createTemporaryObject(loaderComponent, testCase)
        loader.animating = false
        loader.pulse = 1.2
        fuzzyCompare(loader.outerScale, 1.2, 0.0001)
        fuzzyCompare(loader.innerScale, 0.8, 0.0001)
    }

    function test_orbAnimatesOnlyWhileShown() {
        const loader = createTemporaryObject(loaderComponent, testCase)
        verify(loader.running)
        tryVerify(() => loader.pulse > 1.0)
        loader.visible = false
        verify(!loader.running)
        compare(loader.pulse, 1.0)
        compare(loader.spin, 0)
        // Shown again, it starts afresh.
        loader.visible = true
        verify(loader.running)
    }

    function test_cardShadows_data() {
        return [
            { tag: "flat", elevated: false, radius: 8, offset: 2, opacity: 0.06 },
            { tag: "elevated", elevated: true, radius: 20, offset: 6, opacity: 0.10 },
        ]
    }
    function test_cardShadows(data) {
        const card = createTemporaryObject(modifierComponent, testCase, { elevated: data.elevated })
        compare(card.shadowRadius, data.radius)
        compare(card.shadowOffsetY, data.offset)
        fuzzyCompare(card.shadowOpacity, data.opacity, 0.0001)
    }

    function test_buttonPressScalesAndDims_data() {
        return [ { tag: "primary", primary: true, opacity: 0.78 },
                 { tag: "secondary", primary: false, opacity: 1.0 } ]
    }
    function test_buttonPressScalesAndDims(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { isPrimary: data.primary })
        button.down = true
        tryCompare(button, "scale", 0.97)
        tryVerify(() => Math.abs(button.background.opacity - data.opacity) < 0.001)
        button.down = undefined
        tryCompare(button, "scale", 1.0)
        tryCompare(button.background, "opacity", 1.0)
    }

    // A destructive button is never drawn as the primary one, even when asked to be: its label
    // and hairline are red; its menu entry shows the trash symbol with a red label.
    function test_destructiveStyle() {
        const button = createTemporaryObject(buttonComponent, testCase, { isDestructive: true, isPrimary: true })
        verify(!findChild(button, "primaryFill").visible)
        const fill = findChild(button, "secondaryFill")
        verify(fill.visible)
        compare(String(fill.border.color), String(Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.35)))
        const label = button.contentItem.children[1]
        compare(label.text, "Download")
        compare(String(label.color), String(Theme.red))
        const plain = createTemporaryObject(buttonComponent, testCase)
        compare(String(plain.contentItem.children[1].color), String(Theme.labelPrimary))

        const menu = createTemporaryObject(menuComponent, testCase)
        const entry = menu.itemAt(0)
        compare(entry.text, "Delete Meeting")
        const symbol = findChild(entry, "destructiveSymbol")
        compare(symbol.name, "trash")
        compare(String(symbol.color), String(Theme.red))
        compare(String(entry.contentItem.children[1].color), String(Theme.red))
    }

    function test_primaryGradientRunsCornerToCorner() {
        const button = createTemporaryObject(buttonComponent, testCase, { isPrimary: true })
        const fill = findChild(button, "primaryFill")
        const gradient = fill.fillGradient
        compare(gradient.x1, 0)
        compare(gradient.y1, 0)
        compare(gradient.x2, button.background.width)
        compare(gradient.y2, button.background.height)
    }

    function test_modalSheet() {
        const host = createTemporaryObject(sheetHost, testCase)
        const sheet = host.sheet
        for (let round = 0; round < 2; ++round) {
            host.shown = true
            tryCompare(sheet, "opened", true)
            // It holds the focus and blocks what lies under it.
            verify(sheet.activeFocus)
            mouseClick(testCase, 5, 5)
            compare(host.underneathClicks, 0)
            if (round === 0)
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(sheet.contentItem, "closeFromContent"))
            tryCompare(sheet, "visible", false)
            compare(host.shown, false)
        }
        mouseClick(testCase, 5, 5)
        compare(host.underneathClicks, 1)
    }

    // One delete confirmation: "Cancel" keeps the meeting; "Delete", drawn destructive and
    // never primary, hands back the waiting meeting before the owner clears it; Escape cancels.
    function test_deleteConfirmation() {
        const host = createTemporaryObject(dialogHost, testCase)
        const dialog = host.deleteDialog
        host.waiting = "m-1"
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog.contentItem, "confirmTitle").text, "Delete Meeting")
        compare(findChild(dialog.contentItem, "confirmMessage").text,
                "Are you sure you want to delete 'Weekly sync'? This will permanently erase the audio and transcript.")
        const confirm = findChild(dialog.contentItem, "confirmButton")
        compare(confirm.text, "Delete")
        verify(!findChild(confirm, "primaryFill").visible)
        compare(String(confirm.contentItem.children[1].color), String(Theme.red))
        mouseClick(findChild(dialog.contentItem, "confirmCancel"))
        tryCompare(dialog, "visible", false)
        compare(host.waiting, "")
        compare(host.confirmedIds, [])

        host.waiting = "m-2"
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(host.waiting, "")
        compare(host.confirmedIds, [])

        host.waiting = "m-3"
        tryCompare(dialog, "opened", true)
        mouseClick(confirm)
        tryCompare(dialog, "visible", false)
        compare(host.waiting, "")
        compare(host.confirmedIds, ["m-3"])
    }

    // A confirmation that destroys nothing has the primary button; the alert closes on "OK".
    function test_plainConfirmationAndAlert() {
        const host = createTemporaryObject(dialogHost, testCase)
        host.asking = true
        tryCompare(host.confirmation, "opened", true)
        const confirm = findChild(host.confirmation.contentItem, "confirmButton")
        compare(confirm.text, "Retake Tour")
        verify(findChild(confirm, "primaryFill").visible)
        mouseClick(confirm)
        tryCompare(host.confirmation, "visible", false)
        compare(host.asking, false)
        compare(host.confirmations, 1)

        host.alerting = true
        tryCompare(host.alert, "opened", true)
        compare(findChild(host.alert.contentItem, "alertTitle").text, "Export Failed")
        compare(findChild(host.alert.contentItem, "alertMessage").text, "The folder is read-only.")
        mouseClick(findChild(host.alert.contentItem, "alertOkButton"))
        tryCompare(host.alert, "visible", false)
        compare(host.alerting, false)
    }
}
