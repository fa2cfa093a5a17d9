pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Onboarding
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// The twelve-step feature tour: one card holding the current step's panel, its header and
// the navigation (back, eleven dots, forward), with "Skip tour" below on the demonstration
// steps. Every ending raises dismissRequested(). The panels take their pace from `timings`.
//   FeatureWalkthroughView { appState: state; onDismissRequested: … }
Item {
    id: root
    required property AppState appState
    signal dismissRequested()
    property TourTimings timings: TourTimings {}
    property bool appeared: false
    readonly property FeatureTour tour: tourState
    readonly property int idx: tourState.idx

    FeatureTour {
        id: tourState
        objectName: "tourState"
        appState: root.appState
        onDismissRequested: root.dismissRequested()
    }
    Component.onCompleted: appeared = true

    Rectangle {
        anchors.fill: parent
        color: OnboardingPalette.ground
    }
    SoftGlow {
        x: parent.width / 2 - width / 2
        y: parent.height * 0.35 - height / 2
        width: 880
        height: 880
        color: Qt.rgba(0.95, 0.50, 0.22, 0.14)
        middleColor: Qt.rgba(0.90, 0.35, 0.18, 0.05)
    }

    Item {
        id: cardSpace
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: skipArea.top

        Item {
            id: mainCard
            objectName: "tourCard"
            width: Math.min(680, cardSpace.width - 48)
            height: cardColumn.implicitHeight
            anchors.centerIn: parent
            scale: root.appeared ? 1 : 0.93
            opacity: root.appeared ? 1 : 0
            Behavior on scale { NumberAnimation { duration: Motion.springDuration(0.62, 0.8); easing: Motion.spring(0.62, 0.8) } }
            Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.62, 0.8); easing: Motion.spring(0.62, 0.8) } }

            OnboardingCard {
                anchors.fill: parent
                radius: 26
                ground: OnboardingPalette.tourCardGround
                sheenOpacity: 0.07
            }
            ColumnLayout {
                id: cardColumn
                width: parent.width
                spacing: 0

                // The current step's panel, made afresh at every step.
                Rectangle {
                    id: demoArea
                    objectName: "demoArea"
                    Layout.fillWidth: true
                    Layout.leftMargin: 28
                    Layout.rightMargin: 28
                    Layout.topMargin: 32
                    Layout.preferredHeight: tourState.demoHeight
                    Behavior on Layout.preferredHeight { NumberAnimation { duration: Motion.springDuration(0.45, 0.82); easing: Motion.spring(0.45, 0.82) } }
                    radius: 18
                    color: OnboardingPalette.white(0.035)
                    border.width: 1
                    border.color: OnboardingPalette.white(0.09)
                    clip: true
                    // One slot per step: the current step's panel is made afresh each time
                    // its step comes, and goes with it.
                    Item {
                        id: panelSlot
                        objectName: "panelSlot"
                        anchors.fill: parent
                        anchors.margins: 24
                        Repeater { model: root.idx === 0 ? 1 : 0; NameInputPanel { objectName: "stepPanel0"; anchors.fill: parent; tour: root.tour; timings: root.timings } }
                        Repeater { model: root.idx === 1 ? 1 : 0; UseCasePanel { objectName: "stepPanel1"; anchors.fill: parent; tour: root.tour } }
                        Repeater { model: root.idx === 2 ? 1 : 0; PersonalizingPanel { objectName: "stepPanel2"; anchors.fill: parent; tour: root.tour; timings: root.timings } }
                        Repeater { model: root.idx === 3 ? 1 : 0; PrivacyDemoPanel { objectName: "stepPanel3"; anchors.fill: parent } }
                        Repeater { model: root.idx === 4 ? 1 : 0; RecordingDemoPanel { objectName: "stepPanel4"; anchors.fill: parent; timings: root.timings } }
                        Repeater { model: root.idx === 5 ? 1 : 0; TranscriptionDemoPanel { objectName: "stepPanel5"; anchors.fill: parent; timings: root.timings } }
                        Repeater { model: root.idx === 6 ? 1 : 0; NotesDemoPanel { objectName: "stepPanel6"; anchors.fill: parent; timings: root.timings } }
                        Repeater { model: root.idx === 7 ? 1 : 0; VisualWalkDemoPanel { objectName: "stepPanel7"; anchors.fill: parent; timings: root.timings } }
                        Repeater { model: root.idx === 8 ? 1 : 0; OrblyIntelligencePanel { objectName: "stepPanel8"; anchors.fill: parent } }
                        Repeater { model: root.idx === 9 ? 1 : 0; OrblyDemoPanel { objectName: "stepPanel9"; anchors.fill: parent; timings: root.timings } }
                        Repeater { model: root.idx === 10 ? 1 : 0; SearchExportDemoPanel { objectName: "stepPanel10"; anchors.fill: parent; timings: root.timings } }
                        Repeater {
                            model: root.idx === 11 ? 1 : 0
                            GetStartedPanel {
                                objectName: "stepPanel11"
                                anchors.fill: parent
                                greeting: root.tour.greeting
                                timings: root.timings
                                onStartRequested: root.tour.finish()
                            }
                        }
                    }
                }
                // The header, when the step has one.
                ColumnLayout {
                    objectName: "tourHeader"
                    visible: tourState.title.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 36
                    Layout.rightMargin: 36
                    Layout.topMargin: 22
                    spacing: 9
                    Text {
                        objectName: "tourTitle"
                        Layout.fillWidth: true
                        text: tourState.title
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        font.pointSize: 16.5
                        font.weight: Font.Bold
                        color: "white"
                    }
                    Text {
                        objectName: "tourSubtitle"
                        Layout.fillWidth: true
                        visible: tourState.subtitle.length > 0
                        text: tourState.subtitle
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        lineHeight: 1.2
                        font.pointSize: 10
                        color: OnboardingPalette.white(0.48)
                    }
                }
                // Navigation; the personalising step has none.
                Item {
                    visible: !tourState.showsNavigation
                    Layout.preferredHeight: 24
                }
                RowLayout {
                    objectName: "navRow"
                    visible: tourState.showsNavigation
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 22
                    Layout.bottomMargin: 32
                    spacing: 18
                    NavCircle {
                        objectName: "backButton"
                        symbol: "chevron.left"
                        enabled: tourState.backEnabled
                        onClicked: tourState.back()
                    }
                    Row {
                        objectName: "dotIndicator"
                        spacing: 5
                        Repeater {
                            model: 11
                            delegate: Rectangle {
                                required property int index
                                readonly property bool active: index === tourState.activeDot
                                objectName: "dot" + index
                                anchors.verticalCenter: parent.verticalCenter
                                width: active ? 18 : 5
                                height: 5
                                radius: 2.5
                                color: active ? OnboardingPalette.accent : OnboardingPalette.white(0.16)
                                Behavior on width { NumberAnimation { duration: Motion.springDuration(0.34, 0.72); easing: Motion.spring(0.34, 0.72) } }
                            }
                        }
                    }
                    NavCircle {
                        objectName: "nextButton"
                        visible: root.idx !== 11
                        symbol: "chevron.right"
                        enabled: tourState.nextEnabled
                        onClicked: tourState.advance()
                    }
                    // On the last step an empty space keeps the dots centred.
                    Item {
                        visible: root.idx === 11
                        Layout.preferredWidth: 38
                        Layout.preferredHeight: 38
                    }
                }
            }
        }
    }

    Item {
        id: skipArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: tourState.showsSkip ? skip.implicitHeight + 28 : 44
        ChipButton {
            id: skip
            objectName: "skipTour"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            visible: opacity > 0
            opacity: tourState.showsSkip ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            text: "Skip tour"
            fontSize: 9
            fill: "transparent"
            textColor: OnboardingPalette.white(0.22)
            onClicked: tourState.finish()
        }
    }
}
