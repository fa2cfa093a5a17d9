/*
 * Scans other applications' windows for a meeting and turns the outcome into notifications and
 * property changes. Polls and window events both group the windows with runningApplications() and
 * pass a group to checkWindowsForMeeting(), which calls trigger() on a match. Polls alone count
 * misses, and those counts forget an announced meeting or report the end of one being recorded.
 * The two paths share the fingerprint, the active application's name and the miss counters, all
 * unlocked, so everything has to run on the object's own thread.
 */
#include "MeetingDetectionService.h"

#include "Log.h"
#include "MeetingRecognition.h"
#include "NotificationCenter.h"
#include "WindowSource.h"

namespace corvinta {

namespace {
constexpr char16_t kComponent[] = u"MeetingDetectionService";
}

// One scan's view of an application: the windows that share a class and a process id. It is built
// afresh by runningApplications() for each scan, so no window data is kept between scans.
struct MeetingDetectionService::Application
{
    QString applicationClass;
    qint64 pid = 0;
    QList<WindowInfo> windows;
};

MeetingDetectionService::MeetingDetectionService(WindowSource* windows, NotificationCenter* notifications,
                                                 QObject* parent)
    : MeetingDetectionService(windows, notifications, Timings{}, parent)
{
}

MeetingDetectionService::MeetingDetectionService(WindowSource* windows, NotificationCenter* notifications,
                                                 Timings timings, QObject* parent)
    : QObject(parent), m_windows(windows), m_notifications(notifications), m_timings(timings)
{
    m_pollTimer.setInterval(m_timings.pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &MeetingDetectionService::pollAllAppsForMeeting);
    // A notification service that starts after the application gets the categories too.
    if (m_notifications)
        connect(m_notifications, &NotificationCenter::serviceStateChanged, this, [this] {
            // A service that shows up before startMonitoring() is ignored here, because
            // startMonitoring() registers the categories itself when posting is possible.
            if (!m_monitoring || !m_notifications)
                return;
            switch (m_notifications->serviceState()) {
            case NotificationCenter::ServiceState::present:
                registerCategories();
                corvinta::logLine(kComponent,
                                  QStringLiteral("A notification service is there: meetings are announced"));
                break;
            case NotificationCenter::ServiceState::absent:
                corvinta::logLine(kComponent,
                                  QStringLiteral("No notification service: meetings are not announced"));
                break;
            case NotificationCenter::ServiceState::unknown:
                break;
            }
        });
}

bool MeetingDetectionService::postsNotifications() const
{
    return m_notifications && m_notifications->mayPost();
}

// Dereferences m_notifications unchecked, so callers must have tested it first, as the state
// handler and startMonitoring() do.
void MeetingDetectionService::registerCategories()
{
    m_notifications->setCategories({
        {meetingDetectedCategory(),
         {{QStringLiteral("RECORD_NOW"), QStringLiteral("Record Now"), true},
          {QStringLiteral("DISMISS_MIC"), QStringLiteral("Dismiss"), false}}},
        {meetingEndedCategory(),
         {{QStringLiteral("STOP_RECORDING"), QStringLiteral("Stop Recording"), true},
          {QStringLiteral("KEEP_RECORDING"), QStringLiteral("Keep Recording"), false}}},
    });
}

MeetingDetectionService::~MeetingDetectionService() = default;

QString MeetingDetectionService::titlesNotVisibleStatus()
{
    return QStringLiteral("Window titles are not visible on this desktop, so meetings are detected only in "
                          "X11 (XWayland) windows. Recording and notes work as usual.");
}

void MeetingDetectionService::readTitleVisibility()
{
    // Without a window source the titles count as visible, so the status text stays empty. The
    // flag also starts as true, which means a desktop with readable titles emits no signal on the
    // first read.
    const bool visible = !m_windows || m_windows->titlesVisible();
    if (visible == m_windowTitlesVisible)
        return;
    m_windowTitlesVisible = visible;
    if (!visible)
        corvinta::logLine(kComponent, QStringLiteral("Window titles are not visible on this desktop"));
    Q_EMIT detectionStatusChanged();
}

void MeetingDetectionService::startMonitoring()
{
    // The guard keeps a second call from connecting the window signals twice, which would scan
    // twice for each event.
    if (m_monitoring)
        return;
    m_monitoring = true;
    if (m_windows) {
        connect(m_windows, &WindowSource::clientAdded, this, &MeetingDetectionService::handleWindowEvent);
        connect(m_windows, &WindowSource::activeWindowChanged, this,
                &MeetingDetectionService::handleWindowEvent);
    }
    m_pollTimer.start();
    if (postsNotifications())
        registerCategories();
    readTitleVisibility();
    // The poll timer first fires a whole interval from now. This zero-delay shot fills that gap,
    // and it runs from the event loop after startMonitoring() has returned.
    QTimer::singleShot(0, this, &MeetingDetectionService::pollAllAppsForMeeting);
    corvinta::logLine(kComponent, QStringLiteral("Monitoring started"));
}

// Flips the flag and nothing more; the miss count and the active application stay as they are
// until resetEndDetection() or the next recognised meeting.
void MeetingDetectionService::setIsRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}

void MeetingDetectionService::setDetectedMeetingApp(const QString& name)
{
    if (m_detectedMeetingApp == name)
        return;
    m_detectedMeetingApp = name;
    Q_EMIT detectedMeetingAppChanged();
}

void MeetingDetectionService::dismissDetection()
{
    setDetectedMeetingApp(QString());
}

// The announced fingerprint is left alone, so a meeting that is still open is not announced a
// second time. Both removals are needed because the notification may still be waiting out its
// delay or already be on screen.
void MeetingDetectionService::resetEndDetection()
{
    m_activeMeetingApp.clear();
    m_consecutiveMisses = 0;
    m_meetingEndedFired = false;
    if (m_notifications) {
        m_notifications->removePending({meetingEndedIdentifier()});
        m_notifications->removeDelivered({meetingEndedIdentifier()});
    }
}

// Needs a live m_windows; both callers check it beforehand.
QList<MeetingDetectionService::Application> MeetingDetectionService::runningApplications() const
{
    // Windows of one process with one class are one application, placed where its first
    // window stands in the client list.
    QList<Application> applications;
    const QSet<QString>& listed = MeetingRecognition::meetingApplicationClasses();
    for (const WindowInfo& window : m_windows->clientWindows()) {
        if (!listed.contains(window.className))
            continue;
        // Class and process id must both match: two windows of one class in process 100 and a
        // third in process 200 give two applications, the first with two windows.
        auto it = std::find_if(applications.begin(), applications.end(), [&](const Application& app) {
            return app.applicationClass == window.className && app.pid == window.pid;
        });
        if (it == applications.end())
            applications.append(Application{window.className, window.pid, {window}});
        else
            it->windows.append(window);
    }
    return applications;
}

// Checks just the application that owns the window. An event for a window of an unlisted class
// finds no owner and changes nothing.
void MeetingDetectionService::handleWindowEvent(quint32 window)
{
    if (!m_windows || !m_windows->accessGranted())
        return;
    // The event never changes the miss counters; it only may recognise a meeting early.
    for (const Application& application : runningApplications()) {
        const bool owns = std::any_of(application.windows.cbegin(), application.windows.cend(),
                                      [window](const WindowInfo& w) { return w.id == window; });
        if (owns) {
            checkWindowsForMeeting(application);
            return;
        }
    }
}

void MeetingDetectionService::pollAllAppsForMeeting()
{
    readTitleVisibility();
    // Returning before the counters matters: a scan that could not look is not a miss, so lost
    // access neither forgets the fingerprint nor ends a meeting.
    if (!m_windows || !m_windows->accessGranted())
        return;
    // The first application with a meeting settles the scan; later ones in the list are not
    // examined, so one meeting at a time is tracked.
    for (const Application& application : runningApplications()) {
        if (checkWindowsForMeeting(application)) {
            m_noMeetingMisses = 0;
            return;
        }
    }

    ++m_noMeetingMisses;
    // With the default timings the sixth empty poll in a row gets here, about a minute after the
    // meeting was last seen. The counter keeps rising afterwards, and the empty-fingerprint test
    // stops the clearing and its log line from repeating.
    if (m_noMeetingMisses >= m_timings.noMeetingMissThreshold && !m_notifiedFingerprint.isEmpty()) {
        corvinta::logLine(kComponent, QStringLiteral("All meeting windows closed — notifications re-armed"));
        m_notifiedFingerprint.clear();
    }

    // An end can be reported only for a meeting that was recognised earlier and while recording is
    // on. With a threshold of 2 and polls every 10 s, a meeting last seen at 0 s and missed at 10
    // s and 20 s is reported at 20 s.
    if (!m_activeMeetingApp.isEmpty() && m_isRecording && !m_meetingEndedFired) {
        ++m_consecutiveMisses;
        if (m_consecutiveMisses >= m_timings.missThreshold) {
            // Set whether or not a notification can be posted, so the end is handled once;
            // trigger() or resetEndDetection() clears it.
            m_meetingEndedFired = true;
            sendMeetingEndedNotification(m_activeMeetingApp);
            corvinta::logLine(kComponent, QStringLiteral("Meeting ended: ") + m_activeMeetingApp);
        }
    }
}

bool MeetingDetectionService::checkWindowsForMeeting(const Application& application)
{
    const auto recognised = MeetingRecognition::recognise(application.applicationClass, application.windows);
    if (!recognised)
        return false;
    trigger(recognised->displayName, application.applicationClass, recognised->title);
    return true;
}

// Updates the end-detection state before either early return, so a meeting already announced, or
// first seen during a recording, still counts as active and its end can be noticed.
void MeetingDetectionService::trigger(const QString& appName, const QString& applicationClass,
                                      const QString& title)
{
    m_activeMeetingApp = appName;
    m_consecutiveMisses = 0;
    m_meetingEndedFired = false;

    const QString fingerprint = MeetingRecognition::fingerprint(applicationClass, appName, title);
    if (fingerprint == m_notifiedFingerprint)
        return;
    // The fingerprint is not stored on this path, so a new meeting first seen during a recording
    // is announced by the first scan that finds it after recording stops.
    if (m_isRecording)
        return;
    m_notifiedFingerprint = fingerprint;
    setDetectedMeetingApp(appName);
    sendNotification(appName);
    // The fingerprint holds another program's window class and title: escaped and cut, so that
    // a window cannot write log lines of its own.
    corvinta::logLine(kComponent, QStringLiteral("Detected: ") + appName + QStringLiteral(" [") +
                                      corvinta::loggable(fingerprint) + QStringLiteral("]"));
}

// Posts under a fixed identifier, one for all meetings. When posting is not possible the request
// is dropped, not queued, while trigger() has already stored the fingerprint and set the detected
// application.
void MeetingDetectionService::sendNotification(const QString& appName)
{
    if (!postsNotifications())
        return;
    NotificationRequest request;
    request.identifier = meetingDetectedIdentifier();
    request.title = QStringLiteral("Do you want to record this meeting?");
    request.body = appName + QStringLiteral(" is open, tap to start recording.");
    request.categoryIdentifier = meetingDetectedCategory();
    request.delayMs = int(m_timings.notificationDelay.count());
    m_notifications->add(request, [](const QString& error) {
        if (!error.isEmpty())
            corvinta::logLine(kComponent, QStringLiteral("Notification error: ") + error);
    });
}

void MeetingDetectionService::sendMeetingEndedNotification(const QString& appName)
{
    if (!postsNotifications())
        return;
    NotificationRequest request;
    // Has to be the identifier that resetEndDetection() removes, or the notification could not be
    // withdrawn.
    request.identifier = meetingEndedIdentifier();
    request.title = QStringLiteral("Has your meeting ended?");
    request.body = appName + QStringLiteral(" appears to have closed. Would you like to stop recording?");
    request.categoryIdentifier = meetingEndedCategory();
    request.delayMs = int(m_timings.notificationDelay.count());
    m_notifications->add(request, [](const QString& error) {
        if (!error.isEmpty())
            corvinta::logLine(kComponent, QStringLiteral("Meeting-ended notification error: ") + error);
    });
}

} // namespace corvinta
