#include "AppDelegates.h"

#include "AppState.h"
#include "MeetingDetectionService.h"

AppDelegate::AppDelegate(std::function<void()> terminate, QObject* parent)
    : QObject(parent), m_terminate(std::move(terminate))
{
}

bool AppDelegate::applicationShouldTerminate()
{
    if (m_terminationPending)
        return false;
    if (!m_appState || !m_appState->isRecording())
        return true;
    m_terminationPending = true;
    [](QPointer<AppDelegate> self, QPointer<AppState> state) -> QCoro::Task<> {
        if (state)
            co_await state->emergencyStop();
        if (self && self->m_terminate)
            self->m_terminate();
    }(QPointer<AppDelegate>(this), m_appState);
    return false;
}

NotificationDelegate& NotificationDelegate::shared()
{
    static NotificationDelegate* instance = new NotificationDelegate();
    return *instance;
}

void NotificationDelegate::didReceive(const QString& /*requestIdentifier*/, const QString& actionIdentifier)
{
    if (!m_appState)
        return;
    if (actionIdentifier == u"RECORD_NOW") {
        m_appState->meetingDetection()->dismissDetection();
        m_appState->startRecordingFromUi();
    } else if (actionIdentifier == u"STOP_RECORDING") {
        m_appState->stopRecordingAndProcess();
    } else if (actionIdentifier == u"KEEP_RECORDING") {
        // Nothing to do.
    } else {
        m_appState->meetingDetection()->dismissDetection();
    }
}
