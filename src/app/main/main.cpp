// The composition root: builds the platform layers, the application state and the permission
// manager, shows the main window, runs the start-up model step, and opens the floating panel
// while a recording runs. Takes no arguments and reads no environment variables of its own.
#include "AppDelegates.h"
#include "AppEnvironment.h"
#include "AppState.h"
#include "AudioRecordingService.h"
#include "BuildConfig.h"
#include "DataPaths.h"
#include "FloatingPanelController.h"
#include "FloatingWindow.h"
#include "HubClient.h"
#include "LlamaTextModelRuntime.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "ModelManager.h"
#include "NotificationCenter.h"
#include "NotifKeys.h"
#include "PermissionManager.h"
#include "QmlModules.h"
#include "ScreenCapture.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <qcorotask.h>

#include <unistd.h>

namespace {

// Closing the main window asks the delegate first; a running recording is saved before quit.
class CloseGuard : public QObject {
public:
    CloseGuard(AppDelegate& delegate, QObject* parent) : QObject(parent), m_delegate(delegate) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            if (!m_delegate.applicationShouldTerminate()) {
                event->ignore();
                return true;
            }
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDelegate& m_delegate;
};

QCoro::Task<> firstAppearance(QPointer<AppState> state, AppDelegate* appDelegate)
{
    co_await state->initializeModels();
    if (!state)
        co_return;
    NotificationDelegate::shared().setAppState(state);
    appDelegate->setAppState(state);
}

} // namespace

int main(int argc, char* argv[])
{
    // The PDF renderer's sandbox cannot run as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationVersion(corvinta::BuildConfig::version());
    QGuiApplication::setQuitOnLastWindowClosed(false);

    AppDelegate appDelegate([] { QCoreApplication::quit(); });

    SettingsStore settings;
    NotifKeys::registerDefaults(settings);
    settings.registerDefaults({{QStringLiteral("orblyOnboardingCompleted"), false}});

    const bool installed = corvinta::runsAsInstalledApplication();
    NotificationCenter notifications;
    X11WindowSource windows;
    auto screenCapture = std::make_shared<ScreenCapture>();

    AppState::Environment env;
    env.settings = &settings;
    env.dataDirectory = corvinta::appDataDir();
    env.documentsDirectory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    env.modelPrefsDirectory = env.dataDirectory;
    env.buildNumber = corvinta::BuildConfig::buildNumber();
    env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>();
    env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(corvinta::HubClient::defaultHost());
    env.windows = &windows;
    env.notifications = &notifications;
    env.screenCapture = screenCapture;
    env.hubHost = corvinta::HubClient::defaultHost();
    env.notificationsEnabled = installed;
    AppState appState(env);

    PermissionManager::Probes probes;
    probes.micStatus = [&appState] {
        return appState.audioService()->microphoneAuthorized() ? PermissionManager::MicStatus::authorized
                                                               : PermissionManager::MicStatus::denied;
    };
    probes.windowAccess = [&windows] { return windows.accessGranted(); };
    probes.notificationStatus = [installed]() -> QCoro::Task<PermissionManager::NotificationStatus> {
        co_return installed ? PermissionManager::NotificationStatus::authorized
                            : PermissionManager::NotificationStatus::denied;
    };
    probes.runsInstalled = [installed] { return installed; };
    probes.executablePath = QCoreApplication::applicationFilePath();
    probes.relaunch = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); };
    probes.quit = [] { QCoreApplication::quit(); };
    PermissionManager permissions(settings, probes);

    if (installed) {
        QObject::connect(&notifications, &NotificationCenter::actionInvoked, &app,
                         [](const QString& request, const QString& action) {
                             NotificationDelegate::shared().didReceive(request, action);
                         });
    }

    corvinta::ui::initializeQml();
    QQmlApplicationEngine engine;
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
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    CloseGuard guard(appDelegate, &app);
    if (window)
        window->installEventFilter(&guard);

    // The floating panel follows isRecording: opened once per recording, closed at its end.
    FloatingPanelController panels(FloatingPanelController::qmlFactory(
                                       engine,
                                       QUrl(QStringLiteral("qrc:/Corvinta/Main/FloatingRecordingPanel.qml")),
                                       {{QStringLiteral("appState"), QVariant::fromValue(&appState)}}),
                                   corvinta::makeFloatingPanel);
    QObject::connect(&appState, &AppState::isRecordingChanged, &panels,
                     [&] { panels.setRecording(appState.isRecording()); });

    firstAppearance(QPointer<AppState>(&appState), &appDelegate);
    return QGuiApplication::exec();
}
