/*
 * Carries a quit from the request to the end, and routes notification actions to the application
 * state. A close or a quit request first asks whether work is left; if so, a coroutine finishes it
 * while the quit is pending, and only then does the terminate callback run. Two flags shared by
 * these paths, pending and terminating, keep the work from starting twice. Unix signals reach the
 * event loop as bytes through a socket pair, because a signal handler may do very little itself.
 */
#include "AppDelegates.h"

#include "AppState.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "NotificationCenter.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// --- application delegate ------------------------------------------------------------------

namespace corvinta {

AppDelegate::AppDelegate(std::function<void()> terminate, QObject* parent)
    : QObject(parent), m_terminate(std::move(terminate))
{
}

// True means the caller may quit now. The first call with work left starts that work and answers
// false, and so do further calls until it ends; after terminateNow() the answer is true.
bool AppDelegate::applicationShouldTerminate()
{
    if (m_terminating)
        return true;
    if (m_terminationPending)
        return false;
    if (!m_appState || !m_appState->hasWorkBeforeQuit())
        return true;
    m_terminationPending = true;
    // The quit is decided: no generation runs on while the recording is saved.
    m_appState->stopEngineJobs();
    // The pointers are parameters, not captures: parameters are copied into the coroutine's frame,
    // while captures would die with this temporary lambda at the first suspension. Either object
    // may be gone when the wait ends, hence the checks.
    [](QPointer<AppDelegate> self, QPointer<AppState> state) -> QCoro::Task<> {
        if (state)
            co_await state->prepareForQuit();
        // A hurried quit may have ended it already.
        if (self && !self->m_terminating)
            self->terminateNow();
    }(QPointer<AppDelegate>(this), m_appState);
    return false;
}

void AppDelegate::terminateNow()
{
    // Without a hurried quit this connection is empty and disconnecting it does nothing.
    QObject::disconnect(m_filesWatch);
    m_terminationPending = false;
    // Set before the signal, so a slot that asks applicationShouldTerminate() already gets true.
    m_terminating = true;
    Q_EMIT readyToTerminate();
    // On a turn of its own: the work may have ended inside the close that asked for the quit,
    // and a window being closed cannot be closed again.
    QTimer::singleShot(0, this, [self = QPointer<AppDelegate>(this)] {
        if (self && self->m_terminate)
            self->m_terminate();
    });
}

// The first signal starts an ordinary quit, a second one while work is pending hurries it, and
// further ones change nothing.
void AppDelegate::quitSignalReceived()
{
    if (!m_terminationPending) {
        requestQuit();
        return;
    }
    if (m_hurried)
        return;
    m_hurried = true;
    corvinta::logLine(u"App",
                      QStringLiteral("Quit signal during the quit: quitting once the recording's files "
                                     "are closed; the rest is done at the next start"));
    // Watched before the direct check below: the check covers files that are closed already, the
    // signal those that close later.
    if (m_appState)
        m_filesWatch =
            connect(m_appState, &AppState::quitWorkChanged, this, &AppDelegate::terminateOnceFilesClosed);
    terminateOnceFilesClosed();
}

// Runs again on each change of the quit work until no recording file is open. The coroutine may
// still resume afterwards; it then finds the quit decided and does nothing.
void AppDelegate::terminateOnceFilesClosed()
{
    if (m_terminating || !m_terminationPending)
        return;
    if (m_appState && m_appState->recordingFilesOpen())
        return;
    if (m_appState)
        m_appState->leaveUnfinishedWork();
    terminateNow();
}

// With work left, the question itself has started it and terminateNow() makes the callback later.
// Otherwise the callback runs here, without readyToTerminate().
void AppDelegate::requestQuit()
{
    if (m_terminating || !applicationShouldTerminate())
        return;
    m_terminating = true;
    if (m_appState)
        m_appState->stopEngineJobs();
    if (m_terminate)
        m_terminate();
}

// Holds the caller in a nested event loop until the work is done, joining a quit that is already
// pending. After a hurried quit work may still be left, but the answer is then true and no loop
// runs.
void AppDelegate::finishBeforeExit()
{
    if (!m_terminationPending && (!m_appState || !m_appState->hasWorkBeforeQuit()))
        return;
    QEventLoop loop;
    connect(this, &AppDelegate::readyToTerminate, &loop, &QEventLoop::quit);
    if (!applicationShouldTerminate())
        loop.exec();
}

WindowCloseGuard::WindowCloseGuard(AppDelegate& delegate, QObject* parent)
    : QObject(parent), m_delegate(delegate)
{
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && !m_delegate.isTerminating()) {
        if (!m_delegate.applicationShouldTerminate()) {
            // The delegate finishes the work and then quits, which closes the window again.
            event->ignore();
            return true;
        }
        // Nothing to finish: the window closes, and the application follows.
        QTimer::singleShot(0, &m_delegate, [delegate = &m_delegate] { delegate->requestQuit(); });
    }
    return QObject::eventFilter(watched, event);
}

// --- quit signals --------------------------------------------------------------------------

namespace {
// Global because a signal handler receives no object: the handler writes to [1], the notifier
// reads from [0]. This allows one QuitSignals at a time; a second would overwrite the descriptors
// and the saved actions.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previous[3];
constexpr int kQuitSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// Runs in the middle of whatever code the signal interrupted, so it calls only write(), which is
// allowed there, and restores errno for that code. On a full socket the write fails instead of
// blocking.
void writeSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        corvinta::logLine(u"App", QStringLiteral("Quit signals are not handled: no socket pair"));
        return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    // The handlers go in last, when the sockets and the notifier exist. SA_RESTART lets
    // interrupted system calls that support it resume rather than fail with EINTR.
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kQuitSignals[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals()
{
    // No notifier means the constructor gave up before it installed any handler.
    if (!m_notifier)
        return;
    // The old actions return before the sockets close, so no later signal writes to a closed or
    // reused descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kQuitSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

// Drains the socket until a read finds it empty, so two signals that arrive before the event loop
// turns still make two calls.
void QuitSignals::readSignals()
{
    unsigned char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1) {
        if (m_onSignal)
            m_onSignal(byte);
    }
}

// --- notification delegate -----------------------------------------------------------------

NotificationDelegate& NotificationDelegate::shared()
{
    static NotificationDelegate* instance = new NotificationDelegate();
    return *instance;
}

// An identifier not named here dismisses the detection, which is why KEEP_RECORDING needs an empty
// branch of its own.
void NotificationDelegate::didReceive(const QString& /*requestIdentifier*/, const QString& actionIdentifier)
{
    if (!m_appState)
        return;
    corvinta::logLine(u"App", QStringLiteral("Notification action: ") + actionIdentifier);
    if (actionIdentifier == u"RECORD_NOW") {
        m_appState->meetingDetection()->dismissDetection();
        // Refused during a quit: the answer goes where the user asked, as a notification, and
        // to the screens (recordingErrorMessage).
        if (m_appState->isQuitting())
            m_appState->sendStartRefusedNotification();
        m_appState->startRecordingFromUi();
    } else if (actionIdentifier == u"STOP_RECORDING") {
        m_appState->stopRecordingAndProcess();
    } else if (actionIdentifier == u"KEEP_RECORDING") {
        // Nothing to do.
    } else {
        m_appState->meetingDetection()->dismissDetection();
    }
}

bool NotificationDelegate::willPresent(const NotificationRequest& request) const
{
    const bool inFront =
        m_inFront ? m_inFront() : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (inFront)
        corvinta::logLine(u"App", QStringLiteral("Notification held back, the application is in front: ") +
                                      request.identifier);
    return !inFront;
}

// Call it once per center: a second call would connect again, and each action would be handled
// twice.
void NotificationDelegate::attach(NotificationCenter& center)
{
    connect(&center, &NotificationCenter::actionInvoked, this,
            [this](const QString& request, const QString& action) { didReceive(request, action); });
    connect(&center, &NotificationCenter::activationRequested, this, [this] {
        if (m_bringToFront)
            m_bringToFront();
    });
    center.setPresentationFilter([this](const NotificationRequest& request) { return willPresent(request); });
}

} // namespace corvinta
