/*
 * Tracks microphone, screen capture, window and notification access by calling the injected probes
 * and caching their answers. Window and screen capture probes answer directly, while microphone,
 * notification and install probes are awaited, so their results can arrive after the call returns.
 * Changes made after construction go through compare-then-notify code, so a signal means the
 * cached value really changed. A fingerprint of the executable kept in the settings tells when the
 * installed program was replaced, and the reset path forgets the screen capture grant, relaunches
 * and then quits.
 */
#include "PermissionManager.h"

#include "MeetingDetectionService.h"
#include "PulseAudioContext.h"
#include "SettingsStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <qcorofuture.h>

namespace corvinta {

// The direct probes fill the fields without signals, as nothing can be connected yet. The three
// calls at the end are coroutines that start at once, so dropping their tasks does not stop them.
PermissionManager::PermissionManager(SettingsStore& settings, Probes probes, QObject* parent)
    : QObject(parent), m_settings(settings), m_probes(std::move(probes))
{
    if (m_probes.windowAccess)
        m_accessibilityGranted = m_probes.windowAccess();
    if (m_probes.windowTitlesVisible)
        m_windowTitlesVisible = m_probes.windowTitlesVisible();
    if (m_probes.screenCaptureStatus)
        m_screenCaptureStatus = m_probes.screenCaptureStatus();
    checkReinstall();
    refreshMicStatus();
    refreshNotificationStatus();
}

QCoro::Task<> PermissionManager::refreshMicStatus()
{
    if (!m_probes.micStatus)
        co_return;
    // The manager may be destroyed while the probe is awaited, so members are touched afterwards
    // only if this pointer is still set.
    QPointer<PermissionManager> self(this);
    const MicStatus status = co_await m_probes.micStatus();
    if (self)
        self->setMicStatus(status);
}

std::function<QCoro::Task<PermissionManager::MicStatus>()>
PermissionManager::soundServerMicProbe(QString serverAddress, std::chrono::milliseconds connectTimeout)
{
    return [serverAddress, connectTimeout]() -> QCoro::Task<MicStatus> {
        // Connecting can block for up to the timeout, so it runs on a pool thread, where the
        // context is also created and destroyed. The captures are copied into the worker before
        // the first suspension. After it only locals are used, because the coroutine frame does
        // not own the lambda's captures.
        QFuture<bool> probing = QtConcurrent::run([serverAddress, connectTimeout] {
            PulseAudioContext pulse(serverAddress);
            return pulse.connect(connectTimeout) && pulse.hasInputDevice();
        });
        const bool available = co_await probing;
        co_return available ? MicStatus::authorized : MicStatus::denied;
    };
}

PermissionManager::ScreenCaptureStatus
PermissionManager::screenCaptureStatusOf(PortalScreenCast::Access access)
{
    switch (access) {
    case PortalScreenCast::Access::Granted:
        return ScreenCaptureStatus::authorized;
    case PortalScreenCast::Access::Denied:
        return ScreenCaptureStatus::denied;
    case PortalScreenCast::Access::NotDetermined:
        // Leaves the switch for the shared return, which also covers a value outside the three
        // named ones.
        break;
    }
    return ScreenCaptureStatus::notDetermined;
}

std::optional<QString> PermissionManager::fingerprintOf(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 65536 bytes are hashed, which bounds the work for a large executable; a
    // shorter file is hashed whole.
    const QByteArray head = file.read(65536);
    // An empty file or a failed read gives no fingerprint, so checkReinstall leaves the stored one
    // as it is.
    if (head.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<> PermissionManager::checkReinstall()
{
    if (!m_probes.runsInstalled)
        co_return;
    QPointer<PermissionManager> self(this);
    const bool installed = co_await m_probes.runsInstalled();
    if (!self || !installed)
        co_return;
    const auto fingerprint = fingerprintOf(m_probes.executablePath);
    if (!fingerprint)
        co_return;
    // The old value must be read before the new one replaces it. With nothing stored, the
    // fingerprint is just recorded. If "aa" is stored and the file now gives "bb", "bb" is saved
    // and the reset flag is raised; a later check of the same file compares "bb" with "bb" and
    // leaves the flag alone.
    const QVariant stored = m_settings.value(fingerprintKey);
    m_settings.setValue(fingerprintKey, *fingerprint);
    if (stored.isValid() && stored.toString() != *fingerprint)
        setNeedsPermissionReset(true);
}

QCoro::Task<> PermissionManager::refreshNotificationStatus()
{
    if (!m_probes.notificationStatus)
        co_return;
    QPointer<PermissionManager> self(this);
    const NotificationStatus status = co_await m_probes.notificationStatus();
    if (self)
        self->setNotificationStatus(status);
}

QCoro::Task<> PermissionManager::requestMicAccess()
{
    if (!m_probes.micStatus)
        co_return;
    QPointer<PermissionManager> self(this);
    const MicStatus status = co_await m_probes.micStatus();
    // Any answer but authorized is stored as denied here, whereas refreshMicStatus keeps the
    // probe's answer unchanged.
    if (self)
        self->setMicStatus(status == MicStatus::authorized ? MicStatus::authorized : MicStatus::denied);
}

void PermissionManager::readWindowAccess()
{
    if (m_probes.windowAccess)
        setAccessibilityGranted(m_probes.windowAccess());
    // Without a probe the titles count as visible, so no missing-titles state is reported where it
    // cannot be checked.
    const bool visible = !m_probes.windowTitlesVisible || m_probes.windowTitlesVisible();
    if (visible != m_windowTitlesVisible) {
        m_windowTitlesVisible = visible;
        Q_EMIT windowTitlesVisibleChanged();
    }
}

void PermissionManager::requestAccessibilityAccess()
{
    readWindowAccess();
}

void PermissionManager::refreshScreenCaptureStatus()
{
    if (!m_probes.screenCaptureStatus)
        return;
    const ScreenCaptureStatus status = m_probes.screenCaptureStatus();
    if (status == m_screenCaptureStatus)
        return;
    m_screenCaptureStatus = status;
    Q_EMIT screenCaptureStatusChanged();
}

// On return the screen capture and window values are up to date, but the microphone and
// notification answers may still be pending.
void PermissionManager::refresh()
{
    refreshMicStatus();
    refreshScreenCaptureStatus();
    readWindowAccess();
    refreshNotificationStatus();
}

QString PermissionManager::micSettingsHint()
{
    return QStringLiteral(
        "Check that a microphone is connected and not muted in your desktop's sound settings.");
}

QString PermissionManager::audioCaptureSettingsHint()
{
    return QStringLiteral(
        "Check that the sound server (PulseAudio or PipeWire) is running and that an output "
        "device is selected in your desktop's sound settings.");
}

QString PermissionManager::notificationSettingsHint()
{
    return QStringLiteral(
        "Check that notifications are turned on for Corvinta in your desktop's notification settings.");
}

QString PermissionManager::windowTitlesHiddenHint()
{
    return MeetingDetectionService::titlesNotVisibleStatus();
}

void PermissionManager::resetPermissionsAndRelaunch()
{
    setResetting(true);
    if (m_probes.forgetScreenCaptureGrant)
        m_probes.forgetScreenCaptureGrant();
    // Must follow the forgetting of the grant, so that the probe is asked about the state after
    // it.
    refreshScreenCaptureStatus();
    if (m_probes.relaunch)
        m_probes.relaunch();
    // The quit waits for quitDelay after the relaunch request. With this object as the timer's
    // context, the callback is dropped if the manager is destroyed first.
    QTimer::singleShot(m_probes.quitDelay, this, [this] {
        if (m_probes.quit)
            m_probes.quit();
    });
}

// Like the setters below, stores the value before emitting, so a slot that reads it back sees the
// new one.
void PermissionManager::setNeedsPermissionReset(bool value)
{
    if (m_needsPermissionReset == value)
        return;
    m_needsPermissionReset = value;
    Q_EMIT needsPermissionResetChanged();
}

void PermissionManager::setMicStatus(MicStatus status)
{
    if (m_micStatus == status)
        return;
    m_micStatus = status;
    Q_EMIT micStatusChanged();
}

void PermissionManager::setAccessibilityGranted(bool granted)
{
    if (m_accessibilityGranted == granted)
        return;
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged();
}

void PermissionManager::setNotificationStatus(NotificationStatus status)
{
    if (m_notificationStatus == status)
        return;
    m_notificationStatus = status;
    Q_EMIT notificationStatusChanged();
}

void PermissionManager::setResetting(bool value)
{
    if (m_isResettingPermissions == value)
        return;
    m_isResettingPermissions = value;
    Q_EMIT isResettingPermissionsChanged();
}

} // namespace corvinta
