#pragma once
// The delegates of the application entry, and the ways a quit reaches them.
//
// AppDelegate decides what quitting does. Every quit goes through it: the window's close, the
// platform's quit, SIGTERM, SIGINT and SIGHUP (QuitSignals), the end of the session and the
// relaunch after a permission reset. With nothing to finish it quits at once; while a start,
// a recording or a stop is under way it finishes that first (the emergency stop saves an
// interrupted meeting; a stop finishes its file) and then ends the application. Processing
// is not waited for: once the quit is decided every engine job is asked to stop
// (AppState::stopEngineJobs()), and an unprocessed meeting is processed at the next start. A
// quit signal that comes while a quit waits does not start another: it cuts the wait short, so
// that the application ends as soon as no recording's files are open, without waiting for a
// stop's mix (the next start mixes and processes what the stop left).
//
//   AppDelegate delegate([] { QCoreApplication::quit(); });
//   delegate.setAppState(&state);          // at once: a quit during start-up is handled too
//   window->installEventFilter(new WindowCloseGuard(delegate, window));
//   QuitSignals signals([&](int) { delegate.quitSignalReceived(); });
//
// NotificationDelegate carries out the actions of the application's notifications:
//   "RECORD_NOW"      dismiss the detection, then start a recording without screen sampling;
//                     once a quit is decided the start is refused, and a notification says so
//   "STOP_RECORDING"  stop and process the recording
//   "KEEP_RECORDING"  nothing
//   anything else     ("DISMISS_MIC", a click on a body) dismiss the detection
// and holds notifications back while the application is in front. It receives the state as
// soon as the state exists, so actions work while the start-up model step still downloads.
//
// Main thread only. Both hold the state weakly.
#include <QObject>
#include <QPointer>
#include <functional>

class QSocketNotifier;

namespace corvinta {

class AppState;
class NotificationCenter;
struct NotificationRequest;

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // `terminate` ends the application (QCoreApplication::quit in production).
    explicit AppDelegate(std::function<void()> terminate, QObject* parent = nullptr);

    void setAppState(AppState* state) { m_appState = state; }

    // True: quit now. False: work is being finished; `terminate` is called once it is. A quit
    // asked for while one is pending is refused (the pending one ends the application).
    bool applicationShouldTerminate();
    // For the quit paths that take no reply: quits now, or later through `terminate`.
    void requestQuit();
    // SIGTERM, SIGINT, SIGHUP: the first is requestQuit(); one that comes while that quit waits
    // ends the wait once the recording's files are closed (AppState::recordingFilesOpen()),
    // leaving the mixes still to do for the next start. `terminate` is called once either way.
    void quitSignalReceived();
    // The quit has been decided: windows may close without asking again.
    bool isTerminating() const { return m_terminating; }
    bool isTerminationPending() const { return m_terminationPending; }
    // For the last moments of a run (the session ends, the event loop has already stopped):
    // runs a local event loop until the work a quit must finish is done; `terminate` follows.
    void finishBeforeExit();

Q_SIGNALS:
    // The pending quit's work is done; `terminate` follows on the next turn of the event loop.
    void readyToTerminate();

private:
    // The pending quit's work is done, or need not be waited for any longer.
    void terminateNow();
    // A hurried quit: terminates once the recording's files are closed.
    void terminateOnceFilesClosed();

    QPointer<AppState> m_appState;
    std::function<void()> m_terminate;
    bool m_terminationPending = false;
    bool m_terminating = false;
    bool m_hurried = false;
    QMetaObject::Connection m_filesWatch;
};

// Turns a close of the main window into a quit through the delegate. With nothing to finish
// the window closes and the application quits; otherwise the close is refused, and the quit
// that the delegate makes once the work is done closes the window.
class WindowCloseGuard : public QObject
{
    Q_OBJECT
public:
    WindowCloseGuard(AppDelegate& delegate, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppDelegate& m_delegate;
};

// SIGTERM, SIGINT and SIGHUP, delivered on the main thread through a self-pipe. The handler
// only writes one byte; `onSignal` runs from the event loop. One instance at a time; the
// previous handlers come back when it is destroyed.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

class NotificationDelegate : public QObject
{
    Q_OBJECT
public:
    // The one instance, made on first use.
    static NotificationDelegate& shared();

    void setAppState(AppState* state) { m_appState = state; }
    void didReceive(const QString& requestIdentifier, const QString& actionIdentifier);
    // Whether a notification due now is shown: not while the application is in front (which the
    // log says, naming the request).
    bool willPresent(const NotificationRequest& request) const;

    // How the delegate tells that the application is in front (the application's state
    // by default) and how it brings the main window forward.
    void setApplicationInFront(std::function<bool()> inFront) { m_inFront = std::move(inFront); }
    void setBringToFront(std::function<void()> bringToFront) { m_bringToFront = std::move(bringToFront); }

    // Makes this the center's delegate: actions come here, a body click brings the window
    // forward, and willPresent() decides on every notification.
    void attach(NotificationCenter& center);

private:
    using QObject::QObject;
    QPointer<AppState> m_appState;
    std::function<bool()> m_inFront;
    std::function<void()> m_bringToFront;
};

} // namespace corvinta
