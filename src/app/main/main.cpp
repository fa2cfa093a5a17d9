// The composition root: builds the platform layers, the application state and the permission
// manager, shows the main window, runs the start-up model step, and opens the floating panel
// while a recording runs. Takes no arguments and reads no environment variables of its own.
#include "AppDelegates.h"
#include "AppEnvironment.h"
#include "AppStartup.h"
#include "AppState.h"
#include "AudioRecordingService.h"
#include "BuildConfig.h"
#include "DataFolder.h"
#include "DisplayLossGuard.h"
#include "FirstCall.h"
#include "FloatingPanelController.h"
#include "FloatingWindow.h"
#include "HubClient.h"
#include "LlamaTextModelRuntime.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "MergedWindowSource.h"
#include "ModelManager.h"
#include "NotificationCenter.h"
#include "PermissionManager.h"
#include "PortalScreenCast.h"
#include "PrivateFiles.h"
#include "ProcessExit.h"
#include "QmlModules.h"
#include "QmlNetworkGuard.h"
#include "ScreenCapture.h"
#include "ServiceHosts.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "WaylandToplevelSource.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <qcorofuture.h>
#include <qcorotask.h>
#include <unistd.h>

using namespace corvinta;

namespace {

// Starts a new instance once this one has ended (the relaunch after a permission reset), so
// the two never run side by side. Declared right after the application object, it is the last
// of run()'s objects to go.
struct RelaunchAfterExit
{
    bool requested = false;
    ~RelaunchAfterExit()
    {
        if (requested)
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    }
};

// Whether a notification service answers on the session bus (the application then runs as an
// installed one), once the center knows: its look at the bus does not hold up the window.
QCoro::Task<bool> notificationServiceAnswers(QPointer<NotificationCenter> center)
{
    if (center && center->serviceState() == NotificationCenter::ServiceState::unknown) {
        const FirstCall known;
        QObject context;
        QObject::connect(center.data(), &NotificationCenter::serviceStateChanged, &context, known.finish());
        QFuture<void> knowing = known.future();
        co_await knowing;
    }
    co_return center && center->serviceState() == NotificationCenter::ServiceState::present;
}

// The application from its start to the end of its event loop; every object it made is gone
// when it returns.
int run(int argc, char* argv[])
{
    // Whatever the process writes (the data folder, its settings, its caches) is the user's
    // alone, from the first file on.
    privatefiles::restrictNewFiles();
    // The PDF renderer's sandbox cannot run as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // The screens render on the main thread, which therefore is the one that meets a lost
    // display, and ends the application as a quit does (DisplayLossGuard.h).
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationVersion(corvinta::BuildConfig::version());
    QGuiApplication::setDesktopFileName(QStringLiteral("corvinta"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    RelaunchAfterExit relaunch;
    const corvinta::DataFolder dataFolder = corvinta::DataFolder::standard();
    // One run per data folder: a second start brings this one's window forward and ends here,
    // before it opens or changes anything in the folder. Declared after the relaunch, it lets go
    // of the folder before the relaunched run starts.
    SingleInstance instance(dataFolder.root());
    if (!instance.claim())
        return 0;

    // Every quit goes through the delegate: the window's close, the platform's quit, the quit
    // signals, the end of the session and the relaunch.
    AppDelegate appDelegate([] { QCoreApplication::quit(); });
    QuitSignals quitSignals([&appDelegate](int) { appDelegate.quitSignalReceived(); });

    SettingsStore settings;
    SettingsKeys::registerDefaults(settings);

    NotificationCenter notifications;
    // The screen picker offers the X11 windows it can capture. Meeting detection reads every
    // title it can: on a Wayland desktop the X11 windows are XWayland's, and the compositor
    // lists its own where it offers a list.
    X11WindowSource x11Windows;
    WaylandToplevelSource waylandWindows;
    MergedWindowSource windows({&x11Windows, &waylandWindows});
    auto screenCapture = std::make_shared<ScreenCapture>();
    // On a Wayland desktop the X server (XWayland) sees only its own windows: screens are
    // captured through the desktop portal there.
    std::unique_ptr<PortalScreenCast> screenCast;
    if (QGuiApplication::platformName() == QStringLiteral("wayland") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland"))
        screenCast = std::make_unique<PortalScreenCast>(settings);

    AppState::Environment env;
    env.settings = &settings;
    env.dataFolder = dataFolder;
    env.documentsDirectory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    env.buildNumber = corvinta::BuildConfig::buildNumber();
    env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>();
    env.assistantRuntime =
        std::make_shared<corvinta::LlamaTextModelRuntime>(corvinta::HubClient::defaultHost());
    env.windows = &x11Windows;
    env.detectionWindows = &windows;
    env.notifications = &notifications;
    env.screenCapture = screenCapture;
    env.screenCast = screenCast.get();
    env.hubHost = corvinta::HubClient::defaultHost();
    AppState appState(env);
    // A lost display (a logout, a crash of the desktop) ends the process as a quit does, whatever
    // runs: the platform would end it on the spot, with the recording's files open and the
    // engines still computing.
    DisplayLossGuard displayLoss([&appState] {
        corvinta::logLine(u"App", QStringLiteral("The display went away: Corvinta ends as a quit does"));
        appState.endNow();
        std::fflush(nullptr);
        ::_exit(0);
    });
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&appDelegate](QSessionManager&) { appDelegate.finishBeforeExit(); });
#endif
    // A quit that bypassed the delegate (the event loop ended by other means) still saves.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&appDelegate] { appDelegate.finishBeforeExit(); });

    PermissionManager::Probes probes;
    probes.micStatus = PermissionManager::soundServerMicProbe(env.soundServerAddress);
    probes.windowAccess = [&windows] { return windows.accessGranted(); };
    probes.windowTitlesVisible = [&windows] { return windows.titlesVisible(); };
    probes.notificationStatus = [&notifications]() -> QCoro::Task<PermissionManager::NotificationStatus> {
        co_return co_await notificationServiceAnswers(&notifications)
            ? PermissionManager::NotificationStatus::authorized
            : PermissionManager::NotificationStatus::denied;
    };
    probes.screenCaptureStatus = [&screenCast, screenCapture] {
        if (!screenCast)
            return screenCapture->isConnected() ? PermissionManager::ScreenCaptureStatus::authorized
                                                : PermissionManager::ScreenCaptureStatus::denied;
        return PermissionManager::screenCaptureStatusOf(screenCast->access());
    };
    probes.forgetScreenCaptureGrant = [&screenCast] {
        if (screenCast)
            screenCast->forgetGrant();
    };
    probes.runsInstalled = [&notifications] { return notificationServiceAnswers(&notifications); };
    probes.executablePath = QCoreApplication::applicationFilePath();
    probes.relaunch = [&relaunch] { relaunch.requested = true; };
    probes.quit = [&appDelegate] { appDelegate.requestQuit(); };
    PermissionManager permissions(settings, probes);
    // A notification service that starts (or ends) after the application changes what the
    // permission screens show.
    QObject::connect(&notifications, &NotificationCenter::serviceStateChanged, &permissions,
                     [&permissions] { permissions.refreshNotificationStatus(); });
    if (screenCast)
        QObject::connect(screenCast.get(), &PortalScreenCast::accessChanged, &permissions,
                         &PermissionManager::refreshScreenCaptureStatus);

    corvinta::ui::initializeQml();
    QQmlApplicationEngine engine;
    ui::guardNetwork(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(&appState)},
                                 {QStringLiteral("perms"), QVariant::fromValue(&permissions)},
                                 {QStringLiteral("settings"), QVariant::fromValue(&settings)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Corvinta/Main/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    QPointer<QQuickWindow> window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    WindowCloseGuard guard(appDelegate, &app);
    if (window)
        window->installEventFilter(&guard);

    // The floating panel follows isRecording: opened once per recording, closed at its end.
    FloatingPanelController panels(
        FloatingPanelController::qmlFactory(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvinta/Recording/FloatingRecordingPanel.qml")),
            {{QStringLiteral("appState"), QVariant::fromValue(&appState)}}),
        corvinta::makeFloatingPanel);
    QObject::connect(&appState, &AppState::isRecordingChanged, &panels,
                     [&] { panels.setRecording(appState.isRecording()); });

    const auto bringToFront = [window] {
        if (!window)
            return;
        window->show();
        window->raise();
        window->requestActivate();
    };
    QObject::connect(&instance, &SingleInstance::activated, &app, bringToFront);
    // The delegates get the state before the start-up model step begins (see AppStartup.h). The
    // notification delegate listens to the center whether or not a service answers yet: one
    // that starts later reaches it too.
    startApplication(appState, appDelegate, NotificationDelegate::shared(), &notifications, bringToFront);
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    exitSkippingStaticTeardown(run(argc, argv));
}
