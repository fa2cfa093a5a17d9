#pragma once
// The decisions of the first-run flow, for OnboardingView: which step shows (permissions,
// model setup, the feature tour), whether the flow waits for the user to come back from
// fixing a permission (then every tick of the re-check timer re-reads the permissions), and
// which state the model card is in.
//
//   OnboardingFlow { id: flow; perms: root.perms; appState: root.appState }
//   Component.onCompleted: flow.start()
//
// The flow leaves the permission step only when the microphone becomes authorised and the
// model step only by takeTour() once every model is ready; nothing leads back. It starts no
// model download by itself: the start-up load fetches the models, and retryDownload() (after
// a failure, or when nothing runs and a model is still missing) asks for the missing ones.
//
// Main thread only.
#include "AppState.h"
#include "PermissionManager.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class OnboardingFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::PermissionManager* perms READ perms WRITE setPerms NOTIFY permsChanged)
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool waitingForReturn READ waitingForReturn NOTIFY waitingForReturnChanged)
    // How often the permissions are re-read while the flow waits for the user (1.5 s).
    Q_PROPERTY(
        int checkIntervalMs READ checkIntervalMs WRITE setCheckIntervalMs NOTIFY checkIntervalMsChanged)
    Q_PROPERTY(ModelCard modelCard READ modelCard NOTIFY modelsChanged)
    Q_PROPERTY(bool anyDownloading READ anyDownloading NOTIFY modelsChanged)
    Q_PROPERTY(bool anyError READ anyError NOTIFY modelsChanged)
    Q_PROPERTY(bool allReady READ allReady NOTIFY modelsChanged)
    // Ticks of the re-check timer that re-read the permissions, for tests and logs.
    Q_PROPERTY(int recheckCount READ recheckCount NOTIFY recheckCountChanged)
    // A retry asked for by retryDownload() runs: from the request to the end of its loads, and
    // for at least retryBusyMs, so that a retry that fails at once (no network) is seen to run.
    Q_PROPERTY(bool retrying READ retrying NOTIFY retryingChanged)
    Q_PROPERTY(int retryBusyMs READ retryBusyMs WRITE setRetryBusyMs NOTIFY retryBusyMsChanged)
public:
    enum class Step { Permission, ModelSetup, FeatureWalkthrough };
    Q_ENUM(Step)
    // Ready: every model is ready. Failed: one failed. Downloading: a download or the
    // start-up load runs. Stalled: a model is missing and nothing is fetching it.
    enum class ModelCard { Ready, Failed, Downloading, Stalled };
    Q_ENUM(ModelCard)

    explicit OnboardingFlow(QObject* parent = nullptr);

    PermissionManager* perms() const { return m_perms; }
    void setPerms(PermissionManager* perms);
    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    Step step() const { return m_step; }
    bool waitingForReturn() const { return m_waitingForReturn; }
    int checkIntervalMs() const { return m_timer.interval(); }
    void setCheckIntervalMs(int ms);
    int recheckCount() const { return m_recheckCount; }
    bool retrying() const { return m_retrying; }
    int retryBusyMs() const { return m_retryBusyMs; }
    void setRetryBusyMs(int ms);

    bool allReady() const;
    bool anyError() const;
    bool anyDownloading() const;
    ModelCard modelCard() const;

    // The flow came on screen: a microphone already authorised skips the permission step, and
    // the re-check timer starts.
    Q_INVOKABLE void start();
    // "Allow Microphone Access": asks the sound server; the status follows.
    Q_INVOKABLE void requestMicAccess();
    // "Check Again" (microphone), "Check" (window access, notifications): the user was told
    // what to fix; the flow re-reads at once and then at every tick until the microphone is
    // authorised.
    Q_INVOKABLE void checkMicAgain();
    Q_INVOKABLE void checkWindowAccess();
    Q_INVOKABLE void checkNotifications();
    // "Take a Tour": only once every model is ready.
    Q_INVOKABLE void takeTour();
    // "Retry Download" and "Download Models", and a failed row's "Retry": fetches every model
    // that failed or is missing. Does nothing while a model downloads or a retry runs.
    Q_INVOKABLE void retryDownload();

Q_SIGNALS:
    void permsChanged();
    void appStateChanged();
    void stepChanged();
    void waitingForReturnChanged();
    void checkIntervalMsChanged();
    void modelsChanged();
    void recheckCountChanged();
    void retryingChanged();
    void retryBusyMsChanged();

private:
    void setStep(Step step);
    void setWaitingForReturn(bool waiting);
    void onMicStatusChanged();
    void tick();
    ModelManager* models() const;
    void setRetrying(bool retrying);
    static QCoro::Task<> runRetry(QPointer<OnboardingFlow> self, QPointer<ModelManager> manager, int busyMs);

    QPointer<PermissionManager> m_perms;
    QPointer<AppState> m_appState;
    QList<QMetaObject::Connection> m_modelConnections;
    QMetaObject::Connection m_micConnection;
    Step m_step = Step::Permission;
    bool m_waitingForReturn = false;
    bool m_started = false;
    int m_recheckCount = 0;
    bool m_retrying = false;
    int m_retryBusyMs = 1000;
    QTimer m_timer;
};

} // namespace corvinta
