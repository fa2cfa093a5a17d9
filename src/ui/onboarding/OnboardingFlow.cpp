/*
 * Steps the first-run flow forward and works out the state of the model card. Permission changes
 * arrive through onMicStatusChanged(); the timer and the check methods only ask for a re-read and
 * leave the result to that handler. Model state is not stored here: the getters ask the manager
 * when read, and modelsChanged tells bindings to read again. A status change moves the step only
 * after start() has run, so start() itself looks at the status it may have missed.
 */
#include "OnboardingFlow.h"

#include "ModelManager.h"

#include <QElapsedTimer>
#include <qcorotimer.h>

namespace corvinta {

OnboardingFlow::OnboardingFlow(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(1500);
    connect(&m_timer, &QTimer::timeout, this, &OnboardingFlow::tick);
}

void OnboardingFlow::setPerms(PermissionManager* perms)
{
    if (m_perms == perms)
        return;
    // Without this the previous manager's status changes would still reach the flow. On the first
    // call the connection is empty and disconnecting it does nothing.
    QObject::disconnect(m_micConnection);
    m_perms = perms;
    if (perms)
        m_micConnection =
            connect(perms, &PermissionManager::micStatusChanged, this, &OnboardingFlow::onMicStatusChanged);
    Q_EMIT permsChanged();
}

void OnboardingFlow::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    for (const auto& connection : std::as_const(m_modelConnections))
        QObject::disconnect(connection);
    m_modelConnections.clear();
    m_appState = state;
    // models() reads m_appState, so the assignment must come first. A manager also implies that
    // the new state is not null.
    if (ModelManager* manager = models()) {
        for (auto signal :
             {&ModelManager::transcriptionModelChanged, &ModelManager::summarizationModelChanged,
              &ModelManager::visionModelChanged, &ModelManager::allModelsReadyChanged})
            m_modelConnections << connect(manager, signal, this, &OnboardingFlow::modelsChanged);
        m_modelConnections << connect(state, &AppState::isInitializingModelsChanged, this,
                                      &OnboardingFlow::modelsChanged);
    }
    Q_EMIT appStateChanged();
    // Sent even without a manager, since the card and its flags change when the state goes away.
    Q_EMIT modelsChanged();
}

void OnboardingFlow::setCheckIntervalMs(int ms)
{
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    Q_EMIT checkIntervalMsChanged();
}

ModelManager* OnboardingFlow::models() const
{
    return m_appState ? m_appState->modelManager() : nullptr;
}

bool OnboardingFlow::allReady() const
{
    const ModelManager* manager = models();
    return manager && manager->allModelsReady();
}

bool OnboardingFlow::anyError() const
{
    const ModelManager* manager = models();
    if (!manager)
        return false;
    for (const ModelInfo* info :
         {&manager->transcriptionModel(), &manager->summarizationModel(), &manager->visionModel()})
        if (info->status == ModelKinds::ModelStatus::Error)
            return true;
    return false;
}

bool OnboardingFlow::anyDownloading() const
{
    const ModelManager* manager = models();
    if (!manager)
        return false;
    for (const ModelInfo* info :
         {&manager->transcriptionModel(), &manager->summarizationModel(), &manager->visionModel()})
        if (info->status == ModelKinds::ModelStatus::Downloading)
            return true;
    return false;
}

OnboardingFlow::ModelCard OnboardingFlow::modelCard() const
{
    // The order decides mixed cases: with one model failed and another still downloading, the card
    // reads Failed.
    if (allReady())
        return ModelCard::Ready;
    if (anyError())
        return ModelCard::Failed;
    // Between two models of the start-up load none is downloading, yet the load goes on.
    if (anyDownloading() || (m_appState && m_appState->isInitializingModels()))
        return ModelCard::Downloading;
    return ModelCard::Stalled;
}

void OnboardingFlow::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_perms && m_perms->micAuthorized())
        setStep(Step::ModelSetup);
    // Runs from here on whatever the step; tick() returns at once while nobody is waited for.
    m_timer.start();
}

void OnboardingFlow::onMicStatusChanged()
{
    if (!m_started || !m_perms || !m_perms->micAuthorized())
        return;
    // Done before the step is looked at, so the periodic re-reads end in the later steps too.
    setWaitingForReturn(false);
    // Only forwards: a microphone granted again during the tour leaves the tour where it is.
    if (m_step == Step::Permission)
        setStep(Step::ModelSetup);
}

void OnboardingFlow::tick()
{
    if (!m_waitingForReturn || !m_perms)
        return;
    ++m_recheckCount;
    Q_EMIT recheckCountChanged();
    m_perms->refresh();
}

void OnboardingFlow::requestMicAccess()
{
    if (m_perms)
        m_perms->requestMicAccessFromUi();
}

void OnboardingFlow::checkMicAgain()
{
    // The flag goes up before the refresh: if the refresh reports an authorised microphone at
    // once, onMicStatusChanged() can lower it again. In the other order it would stay up.
    setWaitingForReturn(true);
    if (m_perms)
        m_perms->refresh();
}

void OnboardingFlow::checkWindowAccess()
{
    setWaitingForReturn(true);
    if (m_perms)
        m_perms->requestAccessibilityAccess();
}

void OnboardingFlow::checkNotifications()
{
    setWaitingForReturn(true);
    // The returned value is dropped on purpose; nothing here waits for it.
    if (m_perms)
        static_cast<void>(m_perms->refreshNotificationStatus());
}

void OnboardingFlow::takeTour()
{
    if (m_step == Step::ModelSetup && allReady())
        setStep(Step::FeatureWalkthrough);
}

void OnboardingFlow::retryDownload()
{
    ModelManager* manager = models();
    if (!manager || m_retrying || anyDownloading() || allReady())
        return;
    setRetrying(true);
    runRetry(QPointer<OnboardingFlow>(this), QPointer<ModelManager>(manager), m_retryBusyMs);
}

// Static, with guarded pointers and its own copy of busyMs, because the flow may be destroyed
// while the coroutine is suspended; self is therefore tested again after each wait. The manager
// needs no test at the top: the task runs at once up to its first suspension, and retryDownload()
// has just checked it.
QCoro::Task<> OnboardingFlow::runRetry(QPointer<OnboardingFlow> self, QPointer<ModelManager> manager,
                                       int busyMs)
{
    QElapsedTimer shown;
    shown.start();
    // Named before it is awaited (CONTRIBUTING.md, "Coroutines").
    QCoro::Task<> retrying = manager->retryFailedModelsAsync();
    co_await std::move(retrying);
    // With busyMs 1000, a retry that ends after 30 ms waits another 970; one that took 4000 gives
    // -3000 and waits no longer.
    const qint64 left = busyMs - shown.elapsed();
    if (self && left > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(left));
    if (self)
        self->setRetrying(false);
}

void OnboardingFlow::setRetrying(bool retrying)
{
    if (m_retrying == retrying)
        return;
    m_retrying = retrying;
    Q_EMIT retryingChanged();
}

void OnboardingFlow::setRetryBusyMs(int ms)
{
    // Zero is accepted and removes the minimum. A retry already running keeps the value it was
    // started with.
    if (ms < 0 || ms == m_retryBusyMs)
        return;
    m_retryBusyMs = ms;
    Q_EMIT retryBusyMsChanged();
}

void OnboardingFlow::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void OnboardingFlow::setWaitingForReturn(bool waiting)
{
    if (m_waitingForReturn == waiting)
        return;
    m_waitingForReturn = waiting;
    Q_EMIT waitingForReturnChanged();
}

} // namespace corvinta
