#pragma once
// The two delegates of the application entry. Both hold the application state weakly and
// receive it only once the start-up model step has finished; until then quitting ends at once
// and notification actions only complete.
//
// AppDelegate answers whether the application may quit now: while a recording runs it stops
// capture at once (the emergency stop saves an interrupted meeting) and quits afterwards.
//
// NotificationDelegate carries out the actions of the application's notifications:
//   "RECORD_NOW"      dismiss the detection, then start a recording without screen sampling
//   "STOP_RECORDING"  stop and process the recording
//   "KEEP_RECORDING"  nothing
//   anything else     ("DISMISS_MIC", a click on a body) dismiss the detection
// Main thread only.
#include <QObject>
#include <QPointer>

#include <functional>

class AppState;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `terminate` ends the application (QCoreApplication::quit in production).
    explicit AppDelegate(std::function<void()> terminate, QObject* parent = nullptr);

    void setAppState(AppState* state) { m_appState = state; }

    // True: quit now. False: a recording is being saved; `terminate` is called when it is.
    bool applicationShouldTerminate();

private:
    QPointer<AppState> m_appState;
    std::function<void()> m_terminate;
    bool m_terminationPending = false;
};

class NotificationDelegate : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use.
    static NotificationDelegate& shared();

    void setAppState(AppState* state) { m_appState = state; }
    void didReceive(const QString& requestIdentifier, const QString& actionIdentifier);

private:
    using QObject::QObject;
    QPointer<AppState> m_appState;
};
