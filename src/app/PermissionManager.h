#pragma once
// The permissions Corvinta needs — microphone, window titles ("accessibility") and
// notifications — as this desktop grants them, and the reinstall check.
//
// On Linux there is no per-application grant: the microphone counts as authorised when the
// sound server is reachable and lists an input, window access when an X server or a Wayland
// compositor lists its windows, and notifications when a notification service is on the
// session bus. On a Wayland desktop that lists no windows (GNOME, KDE Plasma) window titles
// are not visible, whatever the X11 windows of XWayland grant. The probes that answer
// these questions come from the platform layers (main() wires them; tests pass their own).
// The microphone status is read in the background: it is "not determined" until the first
// answer arrives, and the main thread never waits for the sound server.
//
// Main thread only.
#include "PortalScreenCast.h"
#include "SettingsKeys.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace corvinta {

class SettingsStore;

class PermissionManager : public QObject
{
    Q_OBJECT
    // Both status enums name "authorized" and "denied": QML reaches them only by their enum's name.
    Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
    Q_PROPERTY(MicStatus micStatus READ micStatus NOTIFY micStatusChanged)
    Q_PROPERTY(bool micAuthorized READ micAuthorized NOTIFY micStatusChanged)
    Q_PROPERTY(bool needsPermissionReset READ needsPermissionReset WRITE setNeedsPermissionReset NOTIFY
                   needsPermissionResetChanged)
    Q_PROPERTY(bool isResettingPermissions READ isResettingPermissions NOTIFY isResettingPermissionsChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool windowTitlesVisible READ windowTitlesVisible NOTIFY windowTitlesVisibleChanged)
    Q_PROPERTY(NotificationStatus notificationStatus READ notificationStatus NOTIFY notificationStatusChanged)
    Q_PROPERTY(
        ScreenCaptureStatus screenCaptureStatus READ screenCaptureStatus NOTIFY screenCaptureStatusChanged)
public:
    enum class MicStatus { notDetermined, restricted, denied, authorized };
    Q_ENUM(MicStatus)
    enum class NotificationStatus { notDetermined, denied, authorized, provisional, ephemeral };
    Q_ENUM(NotificationStatus)
    enum class ScreenCaptureStatus { notDetermined, denied, authorized };
    Q_ENUM(ScreenCaptureStatus)

    static inline const QString fingerprintKey = QString::fromUtf16(SettingsKeys::binaryFingerprint);

    struct Probes
    {
        // Runs its blocking part (a sound-server round trip) off the main thread.
        std::function<QCoro::Task<MicStatus>()> micStatus;
        std::function<bool()> windowAccess;
        // False where the desktop keeps window titles from other applications; none: visible.
        std::function<bool()> windowTitlesVisible;
        std::function<QCoro::Task<NotificationStatus>()> notificationStatus;
        // Reads the kept answer; asks nobody.
        std::function<ScreenCaptureStatus()> screenCaptureStatus;
        // Drops the desktop's lasting screen-capture grant (the portal's restore token).
        std::function<void()> forgetScreenCaptureGrant;
        // Whether Corvinta runs as an installed application (the reinstall check runs only
        // then); it asks the bus without holding up the main thread.
        std::function<QCoro::Task<bool>()> runsInstalled;
        QString executablePath;
        // Starts a new instance of the application (the relaunch); may be empty.
        std::function<void()> relaunch;
        // Ends this instance after a relaunch, quitDelay after it.
        std::function<void()> quit;
        std::chrono::milliseconds quitDelay{400};
    };

    PermissionManager(SettingsStore& settings, Probes probes, QObject* parent = nullptr);

    MicStatus micStatus() const { return m_micStatus; }
    bool micAuthorized() const { return m_micStatus == MicStatus::authorized; }
    bool needsPermissionReset() const { return m_needsPermissionReset; }
    void setNeedsPermissionReset(bool value);
    bool isResettingPermissions() const { return m_isResettingPermissions; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool windowTitlesVisible() const { return m_windowTitlesVisible; }
    NotificationStatus notificationStatus() const { return m_notificationStatus; }
    ScreenCaptureStatus screenCaptureStatus() const { return m_screenCaptureStatus; }
    // Re-reads the screen-capture answer (main() calls it when the portal's answer changes).
    Q_INVOKABLE void refreshScreenCaptureStatus();

    QCoro::Task<> refreshNotificationStatus();
    // No prompt exists here: asking re-reads the sound server.
    QCoro::Task<> requestMicAccess();
    Q_INVOKABLE void requestMicAccessFromUi() { requestMicAccess(); }
    Q_INVOKABLE void requestAccessibilityAccess();
    Q_INVOKABLE void refresh();

    // What to do on this desktop, shown where the system would open a settings pane.
    static QString micSettingsHint();
    static QString audioCaptureSettingsHint();
    static QString notificationSettingsHint();
    // What the window-access row says where window titles are not visible.
    static QString windowTitlesHiddenHint();
    Q_INVOKABLE QString micHint() const { return micSettingsHint(); }
    Q_INVOKABLE QString audioCaptureHint() const { return audioCaptureSettingsHint(); }
    Q_INVOKABLE QString notificationHint() const { return notificationSettingsHint(); }
    Q_INVOKABLE QString windowTitlesHint() const { return windowTitlesHiddenHint(); }

    // Forgets the desktop's lasting screen-capture grant, so the next capture asks again, then
    // relaunches the application so the new build starts clean, and ends this instance a moment
    // later (Probes::quitDelay). Linux keeps no other per-application grant to reset.
    Q_INVOKABLE void resetPermissionsAndRelaunch();

    // The screen-capture status of the desktop portal's answer.
    static ScreenCaptureStatus screenCaptureStatusOf(PortalScreenCast::Access access);

    // SHA-256 of the first 65,536 bytes of a file in lower-case hex; none when unreadable or empty.
    static std::optional<QString> fingerprintOf(const QString& path);

    // The microphone probe of this desktop: authorised when the sound server at `serverAddress`
    // (empty: the session's own) answers within `connectTimeout` and lists an input. Its own
    // connection, on a worker thread.
    static std::function<QCoro::Task<MicStatus>()>
    soundServerMicProbe(QString serverAddress,
                        std::chrono::milliseconds connectTimeout = std::chrono::seconds(5));

Q_SIGNALS:
    void micStatusChanged();
    void needsPermissionResetChanged();
    void isResettingPermissionsChanged();
    void accessibilityGrantedChanged();
    void windowTitlesVisibleChanged();
    void notificationStatusChanged();
    void screenCaptureStatusChanged();

private:
    QCoro::Task<> refreshMicStatus();
    QCoro::Task<> checkReinstall();
    void setMicStatus(MicStatus status);
    void setAccessibilityGranted(bool granted);
    void readWindowAccess();
    void setNotificationStatus(NotificationStatus status);
    void setResetting(bool value);

    SettingsStore& m_settings;
    Probes m_probes;
    MicStatus m_micStatus = MicStatus::notDetermined;
    bool m_needsPermissionReset = false;
    bool m_isResettingPermissions = false;
    bool m_accessibilityGranted = false;
    bool m_windowTitlesVisible = true;
    NotificationStatus m_notificationStatus = NotificationStatus::notDetermined;
    ScreenCaptureStatus m_screenCaptureStatus = ScreenCaptureStatus::notDetermined;
};

} // namespace corvinta
