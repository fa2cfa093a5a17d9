pragma ComponentBehavior: Bound
import QtQuick
import Corvinta.Onboarding
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.State

// The first-run flow over the whole window: the permission card, the model card, then the
// feature tour, on a dark ground with a warm glow. It ends only through the tour, which
// raises dismissRequested(); the owner stores that onboarding was finished.
//   OnboardingView { appState: state; perms: permissions; onDismissRequested: … }
Item {
    id: root
    required property AppState appState
    required property PermissionManager perms
    signal dismissRequested()
    // The pace of the tour's steps.
    property TourTimings tourTimings: TourTimings {}

    property bool appeared: false
    readonly property int step: flow.step
    readonly property int micStatus: perms.micStatus
    readonly property bool micDenied: micStatus === PermissionManager.MicStatus.denied
                                      || micStatus === PermissionManager.MicStatus.restricted
    readonly property bool micAuthorized: micStatus === PermissionManager.MicStatus.authorized
    readonly property bool notificationsGranted: perms.notificationStatus === PermissionManager.NotificationStatus.authorized
    readonly property ModelManager models: appState.modelManager

    OnboardingFlow {
        id: flow
        objectName: "onboardingFlow"
        perms: root.perms
        appState: root.appState
    }
    Component.onCompleted: {
        flow.start()
        appeared = true
    }

    // The ground and its glow, edge to edge.
    Rectangle {
        anchors.fill: parent
        color: OnboardingPalette.ground
    }
    SoftGlow {
        x: parent.width / 2 - width / 2
        y: parent.height * 0.36 - height / 2
        width: 840
        height: 840
        color: Qt.rgba(0.95, 0.5, 0.22, 0.16)
        middleColor: Qt.rgba(0.9, 0.35, 0.18, 0.06)
    }

    // Permission and model cards with the step dots.
    Item {
        id: cards
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.step === OnboardingFlow.FeatureWalkthrough ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) } }

        Item {
            id: cardArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: dots.top
            scale: root.appeared ? 1 : 0.93
            opacity: root.appeared ? 1 : 0
            Behavior on scale { NumberAnimation { duration: Motion.springDuration(0.62, 0.78); easing: Motion.spring(0.62, 0.78) } }
            Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.62, 0.78); easing: Motion.spring(0.62, 0.78) } }

            StepCard {
                id: permissionCard
                objectName: "permissionCard"
                readonly property bool current: root.step === OnboardingFlow.Permission
                x: (cardArea.width - width) / 2 + (current ? 0 : -40)
                y: (cardArea.height - height) / 2
                width: Math.min(440, cardArea.width - 32)
                opacity: current ? 1 : 0
                visible: opacity > 0
                Behavior on x { NumberAnimation { duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) } }
                Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) } }

                OnboardingAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    mood: root.micAuthorized ? OnboardingAvatar.Happy : OnboardingAvatar.Idle
                }
                CardHeading {
                    title: "Meet Orbly"
                    detail: "Your AI meeting companion.\nOrbly records, transcribes, and summarises\nyour meetings — entirely on this computer."
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    PermissionRow {
                        objectName: "micRow"
                        symbol: "mic.fill"
                        tone: root.micDenied ? OnboardingPalette.systemRed
                            : root.micAuthorized ? OnboardingPalette.systemGreen : OnboardingPalette.systemOrange
                        title: "Microphone"
                        caption: root.micStatus === PermissionManager.MicStatus.restricted ? "Restricted by system policy"
                               : root.micDenied ? "No microphone found on the sound server"
                               : root.micAuthorized ? "Access granted — Orbly can hear you"
                               : "Required to record and transcribe meetings"
                        granted: root.micAuthorized
                        badgeSymbol: root.micDenied ? "xmark.circle.fill" : "exclamationmark.circle.fill"
                        badgeColor: root.micDenied ? OnboardingPalette.systemRed : OnboardingPalette.systemOrange
                    }
                    PermissionRow {
                        objectName: "windowAccessRow"
                        symbol: "hand.rays"
                        tone: granted ? OnboardingPalette.systemGreen : OnboardingPalette.white(0.4)
                        title: "Window Access"
                        tag: "Optional"
                        granted: root.perms.accessibilityGranted && root.perms.windowTitlesVisible
                        caption: !root.perms.windowTitlesVisible ? root.perms.windowTitlesHint()
                               : granted ? "Granted — browser meeting detection active"
                               : "Enables Google Meet, Zoom web, Teams in browser. Needs an X11 session or a Wayland desktop that lists its windows (sway and other wlroots desktops), then choose Check."
                        actionText: "Check"
                        onActionRequested: flow.checkWindowAccess()
                    }
                    PermissionRow {
                        objectName: "notificationRow"
                        symbol: "bell.fill"
                        tone: granted ? OnboardingPalette.systemGreen : OnboardingPalette.white(0.4)
                        title: "Notifications"
                        tag: "Required"
                        tagRequired: true
                        granted: root.notificationsGranted
                        outline: OnboardingPalette.faded(granted ? OnboardingPalette.systemGreen : OnboardingPalette.systemOrange, 0.25)
                        caption: granted ? "Granted — meeting alerts will appear"
                                         : "Needed to alert you when a meeting is detected. Start your desktop's notification service, then choose Check."
                        actionText: "Check"
                        actionFill: OnboardingPalette.faded(OnboardingPalette.systemOrange, 0.35)
                        onActionRequested: flow.checkNotifications()
                    }
                }
                // The microphone actions: ask the sound server, or say what to fix and check again.
                OrblyButton {
                    objectName: "allowMicButton"
                    Layout.fillWidth: true
                    visible: root.micStatus === PermissionManager.MicStatus.notDetermined
                    symbol: "mic.fill"
                    text: "Allow Microphone Access"
                    onClicked: flow.requestMicAccess()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: root.micDenied
                    spacing: 10
                    Text {
                        objectName: "micHelp"
                        Layout.fillWidth: true
                        text: "Start the sound server (PulseAudio or PipeWire) and connect a microphone, then choose Check Again."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font.pointSize: 10
                        color: OnboardingPalette.white(0.6)
                    }
                    OrblyButton {
                        objectName: "checkMicButton"
                        Layout.fillWidth: true
                        symbol: "arrow.clockwise"
                        text: "Check Again"
                        onClicked: flow.checkMicAgain()
                    }
                    Text {
                        objectName: "micWaiting"
                        Layout.alignment: Qt.AlignHCenter
                        visible: flow.waitingForReturn
                        text: "Orbly keeps checking while you fix it."
                        textFormat: Text.PlainText
                        font.pointSize: 10
                        color: OnboardingPalette.white(0.38)
                    }
                }
            }

            StepCard {
                id: modelCard
                objectName: "modelCard"
                readonly property bool current: root.step === OnboardingFlow.ModelSetup
                readonly property int cardState: flow.modelCard
                x: (cardArea.width - width) / 2 + (current ? 0 : 40)
                y: (cardArea.height - height) / 2
                width: Math.min(440, cardArea.width - 32)
                opacity: current ? 1 : 0
                visible: opacity > 0
                Behavior on x { NumberAnimation { duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) } }
                Behavior on opacity { NumberAnimation { duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) } }

                OnboardingAvatar {
                    objectName: "modelAvatar"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    mood: modelCard.cardState === OnboardingFlow.Ready ? OnboardingAvatar.Happy
                        : modelCard.cardState === OnboardingFlow.Downloading ? OnboardingAvatar.Working : OnboardingAvatar.Idle
                }
                CardHeading {
                    objectName: "modelHeading"
                    title: modelCard.cardState === OnboardingFlow.Ready ? "Orbly is ready!"
                         : modelCard.cardState === OnboardingFlow.Failed ? "Download failed" : "Setting up Orbly"
                    detail: modelCard.cardState === OnboardingFlow.Ready
                            ? "All intelligence engines are ready.\nLet's capture your first meeting."
                          : modelCard.cardState === OnboardingFlow.Failed
                            ? "One or more models couldn't download.\nCheck your internet connection and try again."
                          : modelCard.cardState === OnboardingFlow.Downloading
                            ? "Downloading Orbly's intelligence engines.\nThis one-time setup takes a few minutes (~6 GB)."
                            : "Some of Orbly's intelligence engines are not on this computer yet.\nStart the download to finish setting up (~6 GB)."
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    ModelProgressRow {
                        objectName: "voiceRow"
                        name: "Orbly Voice"
                        icon: "waveform"
                        model: root.models.transcriptionModel
                        retryEnabled: !flow.anyDownloading && !flow.retrying
                        onRetryRequested: flow.retryDownload()
                    }
                    ModelProgressRow {
                        objectName: "brainRow"
                        name: "Orbly Brain"
                        icon: "sparkles"
                        model: root.models.summarizationModel
                        retryEnabled: !flow.anyDownloading && !flow.retrying
                        onRetryRequested: flow.retryDownload()
                    }
                    ModelProgressRow {
                        objectName: "visionRow"
                        name: "Orbly Vision"
                        icon: "eye"
                        model: root.models.visionModel
                        retryEnabled: !flow.anyDownloading && !flow.retrying
                        onRetryRequested: flow.retryDownload()
                    }
                }
                OrblyButton {
                    objectName: "takeTourButton"
                    Layout.fillWidth: true
                    visible: modelCard.cardState === OnboardingFlow.Ready
                    symbol: "checkmark"
                    text: "Take a Tour"
                    onClicked: flow.takeTour()
                }
                OrblyButton {
                    objectName: "retryDownloadButton"
                    Layout.fillWidth: true
                    visible: modelCard.cardState === OnboardingFlow.Failed
                    enabled: !flow.anyDownloading && !flow.retrying
                    busy: flow.retrying
                    symbol: "arrow.clockwise"
                    text: "Retry Download"
                    onClicked: flow.retryDownload()
                }
                OrblyButton {
                    objectName: "startDownloadButton"
                    Layout.fillWidth: true
                    visible: modelCard.cardState === OnboardingFlow.Stalled
                    enabled: !flow.retrying
                    busy: flow.retrying
                    symbol: "arrow.down.circle"
                    text: "Download Models"
                    onClicked: flow.retryDownload()
                }
            }
        }

        // One dot per card step; the current one is long.
        Row {
            id: dots
            objectName: "stepDots"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            spacing: 7
            opacity: root.appeared ? 1 : 0
            Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 650 } NumberAnimation { duration: 500; easing.type: Easing.OutQuad } } }
            Repeater {
                model: [OnboardingFlow.Permission, OnboardingFlow.ModelSetup]
                delegate: Rectangle {
                    required property int modelData
                    readonly property bool active: modelData === root.step
                    width: active ? 22 : 7
                    height: 7
                    radius: 3.5
                    color: active ? OnboardingPalette.accent : OnboardingPalette.white(0.18)
                    Behavior on width { NumberAnimation { duration: Motion.springDuration(0.38, 0.72); easing: Motion.spring(0.38, 0.72) } }
                }
            }
        }
    }

    // The tour, made when its step comes; it grows in from 0.97 with a fade.
    Repeater {
        model: root.step === OnboardingFlow.FeatureWalkthrough ? 1 : 0
        FeatureWalkthroughView {
            id: tourView
            objectName: "featureTour"
            width: root.width
            height: root.height
            appState: root.appState
            timings: root.tourTimings
            onDismissRequested: root.dismissRequested()
            Component.onCompleted: enterAnimation.start()
            ParallelAnimation {
                id: enterAnimation
                NumberAnimation { target: tourView; property: "opacity"; from: 0; to: 1; duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) }
                NumberAnimation { target: tourView; property: "scale"; from: 0.97; to: 1; duration: Motion.springDuration(0.5, 0.84); easing: Motion.spring(0.5, 0.84) }
            }
        }
    }
}
