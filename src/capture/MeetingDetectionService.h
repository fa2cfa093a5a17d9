#pragma once
// Notices online meetings from the titles of other applications' windows and announces them.
//
//   MeetingDetectionService detection(&windows, &notifications);
//   detection.startMonitoring();          // scans now, then every 10 s and on window events
//
// A scan looks at the windows of the listed applications (MeetingRecognition), grouped per
// application (WM_CLASS class and process id) in the order the window manager lists them.
// A recognised meeting is announced once per fingerprint, never during a recording; after
// six scans in a row without a meeting the fingerprint is forgotten, so the same meeting is
// announced again. During a recording, two scans in a row without a meeting post the
// meeting-ended notification once. Notifications are posted only while a notification service
// may answer (NotificationCenter::mayPost()); the categories are registered when monitoring
// starts with one, and again whenever one appears later.
//
// Where the desktop keeps window titles from other applications (a Wayland session without a
// window list, as on GNOME and KDE Plasma), windowTitlesVisible is false and detectionStatus
// says so; the windows that can still be read (XWayland's) are scanned as ever. Each scan
// reads it anew.
//
// Main thread only. The window source and the notification center are not owned; the center
// may be null (then nothing is posted). Both must outlive the service.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>

namespace corvinta {

class WindowSource;
class NotificationCenter;
struct WindowInfo;

class MeetingDetectionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString detectedMeetingApp READ detectedMeetingApp NOTIFY detectedMeetingAppChanged)
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool windowTitlesVisible READ windowTitlesVisible NOTIFY detectionStatusChanged)
    // Empty while detection sees what it needs; otherwise a sentence for the screens.
    Q_PROPERTY(QString detectionStatus READ detectionStatus NOTIFY detectionStatusChanged)
public:
    struct Timings
    {
        std::chrono::milliseconds pollInterval{10000};
        // Scans in a row without a meeting after which the announced fingerprint is forgotten.
        int noMeetingMissThreshold = 6;
        // Scans in a row without a meeting during a recording after which it counts as ended.
        int missThreshold = 2;
        // How long a notification waits before it is shown.
        std::chrono::milliseconds notificationDelay{1000};
    };

    static QString meetingDetectedCategory() { return QStringLiteral("CORVINTA_MEETING_DETECTED"); }
    static QString meetingEndedCategory() { return QStringLiteral("CORVINTA_MEETING_ENDED"); }
    static QString meetingDetectedIdentifier() { return QStringLiteral("corvinta.meeting-detected"); }
    static QString meetingEndedIdentifier() { return QStringLiteral("corvinta.meeting-ended"); }
    // What detection says on a desktop that keeps window titles to itself.
    static QString titlesNotVisibleStatus();

    MeetingDetectionService(WindowSource* windows, NotificationCenter* notifications,
                            QObject* parent = nullptr);
    MeetingDetectionService(WindowSource* windows, NotificationCenter* notifications, Timings timings,
                            QObject* parent = nullptr);
    ~MeetingDetectionService() override;

    // Starts the poll timer and the window-event triggers, registers the notification
    // categories and queues a first scan. A second call does nothing.
    void startMonitoring();

    // Clears the end-of-meeting state and withdraws the meeting-ended notification.
    void resetEndDetection();
    // Clears detectedMeetingApp only; the announced meeting stays announced.
    void dismissDetection();

    // Display name of the meeting application last announced; empty when none.
    QString detectedMeetingApp() const { return m_detectedMeetingApp; }
    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool recording);
    bool windowTitlesVisible() const { return m_windowTitlesVisible; }
    QString detectionStatus() const { return m_windowTitlesVisible ? QString() : titlesNotVisibleStatus(); }

    // Working state, read by tests and the screens' diagnostics.
    QString notifiedFingerprint() const { return m_notifiedFingerprint; }
    QString activeMeetingApp() const { return m_activeMeetingApp; }
    int noMeetingMisses() const { return m_noMeetingMisses; }
    int consecutiveMisses() const { return m_consecutiveMisses; }
    bool meetingEndedFired() const { return m_meetingEndedFired; }

    // One periodic scan with re-arming and end detection; the poll timer calls it.
    void pollAllAppsForMeeting();

Q_SIGNALS:
    void detectedMeetingAppChanged();
    void isRecordingChanged();
    void detectionStatusChanged();

private:
    struct Application;

    void handleWindowEvent(quint32 window);
    QList<Application> runningApplications() const;
    bool checkWindowsForMeeting(const Application& application);
    void trigger(const QString& appName, const QString& applicationClass, const QString& title);
    void sendNotification(const QString& appName);
    void sendMeetingEndedNotification(const QString& appName);
    void setDetectedMeetingApp(const QString& name);
    bool postsNotifications() const;
    void registerCategories();
    void readTitleVisibility();

    QPointer<WindowSource> m_windows;
    QPointer<NotificationCenter> m_notifications;
    Timings m_timings;
    bool m_monitoring = false;
    QTimer m_pollTimer;

    QString m_detectedMeetingApp;
    bool m_isRecording = false;
    QString m_notifiedFingerprint;
    int m_noMeetingMisses = 0;
    QString m_activeMeetingApp;
    int m_consecutiveMisses = 0;
    bool m_meetingEndedFired = false;
    bool m_windowTitlesVisible = true;
};

} // namespace corvinta
