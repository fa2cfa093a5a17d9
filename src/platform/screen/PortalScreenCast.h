#pragma once
// Screen capture on Wayland desktops through the desktop portal's ScreenCast interface: the
// desktop's own chooser grants a monitor or a window, and its pictures arrive as a PipeWire
// stream.
//
//   PortalScreenCast portal(settings);                 // the session bus
//   PortalScreenCast::Opened opened = co_await portal.open(PortalSource::Monitor);
//   if (opened.stream) ... opened.stream->capture(QSize(64, 36));
//
// The first open() shows the desktop's chooser. Each grant comes with a restore token (persist
// mode "until revoked"), kept in the settings under restoreTokenKey with the kind of source it
// grants, and handed to the next open() of that kind, so later captures start without asking;
// each use gives a new token, which replaces the old one. forgetGrant() drops it, and the next
// open() asks again. access() is the last
// known answer: not determined before the first choice, granted while a token from a started
// stream is kept, denied after the user cancelled the chooser.
//
// One open() at a time talks to the portal: a second one waits for the first to finish, so a
// token is never handed to two sessions. A session ends when its stream is closed (the
// PortalStream closes the portal session with it) or when the desktop closes it, which ends
// the stream too.
//
// Main thread only; the PipeWire streams it hands out follow their own rules
// (PipeWireFrameStream.h).
#include "PipeWireFrameStream.h"
#include "SettingsKeys.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace corvinta {

class SettingsStore;

// What the portal can capture (its AvailableSourceTypes bits).
enum class PortalSource : quint32 { Monitor = 1, Window = 2 };

// A stream the portal granted, with the portal session behind it. Closing (or destroying) it
// closes both. Thread rules: those of PipeWireFrameStream; close() on the main thread.
class PortalStream
{
public:
    PortalStream(std::shared_ptr<PipeWireFrameStream> frames, QDBusConnection bus, QString sessionPath);
    ~PortalStream();
    PortalStream(const PortalStream&) = delete;
    PortalStream& operator=(const PortalStream&) = delete;

    PipeWireFrameStream* frames() const { return m_frames.get(); }
    std::optional<QImage> capture(QSize size) const { return m_frames->capture(size); }
    bool hasEnded() const { return m_frames->hasEnded(); }
    // Ends the stream and the portal session (the desktop's sharing indicator goes away).
    void close();

private:
    std::shared_ptr<PipeWireFrameStream> m_frames;
    QDBusConnection m_bus;
    QString m_sessionPath;
    std::unique_ptr<QObject> m_closedWatcher;
    // Shared with the watcher of the desktop's Closed signal.
    std::shared_ptr<std::atomic<bool>> m_sessionClosed = std::make_shared<std::atomic<bool>>(false);
};

class PortalScreenCast : public QObject
{
    Q_OBJECT
public:
    enum class Access { NotDetermined, Granted, Denied };
    Q_ENUM(Access)

    static inline const QString restoreTokenKey = QString::fromUtf16(SettingsKeys::screenRestoreToken);
    // The PortalSource the kept token grants.
    static inline const QString restoreSourceKey = QString::fromUtf16(SettingsKeys::screenRestoreSource);
    // Set while the last choice was a cancelled chooser.
    static inline const QString deniedKey = QString::fromUtf16(SettingsKeys::screenCaptureDenied);

    struct Opened
    {
        std::shared_ptr<PortalStream> stream; // none when nothing was granted
        bool cancelled = false;               // the user closed the chooser without choosing
        QString error;                        // why nothing was granted, when not cancelled
    };

    explicit PortalScreenCast(SettingsStore& settings, QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    ~PortalScreenCast() override;

    // Whether a portal with the ScreenCast interface answers on the bus (one round trip, which
    // the calling thread does not wait for: its events go on).
    QCoro::Task<bool> isAvailable() const;
    // The kinds of source the portal offers (PortalSource bits); 0 without a portal. One round
    // trip, as above.
    QCoro::Task<quint32> availableSourceTypes() const;
    // Asks the portal for a stream of one `source`: with the kept token the desktop restores
    // the earlier choice, otherwise it shows its chooser. Finishes once the stream is connected
    // to PipeWire (its first frame may follow) or nothing was granted.
    QCoro::Task<Opened> open(PortalSource source);

    Access access() const;
    bool hasRestoreToken() const;
    // Drops the kept token and the remembered answer.
    void forgetGrant();

Q_SIGNALS:
    void accessChanged();
    // An open() finished; the next waiting one goes on.
    void openFinished();

private:
    QCoro::Task<Opened> openNow(PortalSource source);
    void setToken(const QString& token, PortalSource source);
    void setDenied(bool denied);

    SettingsStore& m_settings;
    QDBusConnection m_bus;
    bool m_busy = false;
    quint64 m_tokenCounter = 0;
};

} // namespace corvinta
