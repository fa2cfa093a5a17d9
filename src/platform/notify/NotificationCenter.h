#pragma once
// Local notifications through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). A request carries our own identifier; a category gives it a set of action
// buttons; an action the user chooses comes back as actionInvoked().
//
//   NotificationCenter center;                                   // the session bus
//   center.setCategories({{u"CORVINTA_MEETING_DETECTED"_qs, {{u"RECORD_NOW"_qs, u"Record Now"_qs, true}}}});
//   center.add({u"corvinta.meeting-detected"_qs, title, body, u"CORVINTA_MEETING_DETECTED"_qs});
//
// A request waits for its delay (1 s by default) as pending, then is shown (delivered). A new
// request with the identifier of a pending or shown one replaces it. Removal by identifier
// withdraws pending requests and closes shown notifications, also one whose show is still on
// its way to the service. Bodies are plain text: when the service reads markup in bodies, the
// text is escaped so it shows as written. Titles are never markup.
//
// The service's signals name its own ids, which a Notify's answer tells. An ActionInvoked or
// NotificationClosed that names no shown notification while a Notify is on its way may be for
// that one (the service can act on a notification before its answer arrives, and the answer
// can reach this object after signals the service sent later): it is kept, in arrival order,
// and carried out (the actions, then the close) once an answer names its id. What is still
// kept when no Notify is on its way any more was another client's, and is dropped.
//
// Whether the service is there is watched on the bus (serviceState()): it may start after the
// application, or go away and come back. The center posts whatever it is asked; its users skip
// posting while the service is known to be absent.
//
// Lives on one thread (normally the main thread). add(), removePending() and removeDelivered()
// may be called from any thread; they are carried out on the center's thread, in call order.
// Completions and signals run on the center's thread. Every D-Bus call is asynchronous.
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;

namespace corvinta {

struct NotificationAction
{
    QString identifier;
    QString title;
    // Choosing the action brings the application to the front.
    bool opensApplication = false;
};

struct NotificationCategory
{
    QString identifier;
    QList<NotificationAction> actions;
};

struct NotificationRequest
{
    QString identifier;
    QString title;
    QString body;
    // Empty: no category, so no action buttons.
    QString categoryIdentifier;
    bool playsSound = true;
    int delayMs = 1000;
};

class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    // Whether a notification service answers on the bus: unknown until the first answer about
    // it (a moment after the center is made).
    enum class ServiceState { unknown, present, absent };
    // The action identifier reported for a click on the notification's body.
    static QString defaultActionIdentifier() { return QStringLiteral("default"); }

    explicit NotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QString applicationName = QStringLiteral("Corvinta"),
                                QObject* parent = nullptr);
    ~NotificationCenter() override;

    // Replaces every category set before.
    void setCategories(const QList<NotificationCategory>& categories);

    // Schedules the request. The completion, when given, is called once on the center's thread:
    // with an empty text when the service took the notification, otherwise with the error.
    void add(const NotificationRequest& request, std::function<void(const QString& error)> completion = {});

    // Asked on the center's thread when a request's delay is over: false holds it back (it is
    // neither shown nor listed; its completion reports success). None: every request is shown.
    void setPresentationFilter(std::function<bool(const NotificationRequest&)> filter)
    {
        m_presentationFilter = std::move(filter);
    }

    void removePending(const QStringList& identifiers);
    void removeDelivered(const QStringList& identifiers);

    QStringList pendingIdentifiers() const;
    QStringList deliveredIdentifiers() const;

    ServiceState serviceState() const { return m_serviceState; }
    // Not known to be absent: requests may be posted (see the top of this file).
    bool mayPost() const { return m_serviceState != ServiceState::absent; }

Q_SIGNALS:
    // The user chose `actionIdentifier` (or clicked the body: defaultActionIdentifier()) on the
    // notification with our `requestIdentifier`.
    void actionInvoked(const QString& requestIdentifier, const QString& actionIdentifier);
    // The chosen action asks for the application to come to the front.
    void activationRequested();
    // serviceState() changed: the service appeared, went away, or was found (or not) at first.
    void serviceStateChanged();

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Pending
    {
        NotificationRequest request;
        std::function<void(const QString&)> completion;
        QTimer* timer = nullptr;
    };
    struct Shown
    {
        uint serverId = 0;
        QString categoryIdentifier;
    };
    // A signal of the service that named no shown notification while a Notify was on its way.
    struct EarlySignal
    {
        uint serverId = 0;
        std::optional<QString> actionKey; // none: NotificationClosed
    };

    void deliver(const QString& identifier);
    void reportAction(const QString& identifier, const Shown& shown, const QString& actionKey);
    // Carries out what was kept for `serverId`, now shown as `identifier`; drops the rest once
    // no Notify is on its way.
    void replayEarlySignals(const QString& identifier, uint serverId);
    void dropStrayEarlySignals();
    void watchService();
    void askWhetherServiceIsThere();
    void setServiceState(ServiceState state);
    void send(NotificationRequest request, std::function<void(const QString&)> completion);
    void withCapabilities(std::function<void()> next);
    bool onOwnThread() const;

    QDBusConnection m_bus;
    QString m_applicationName;
    QHash<QString, NotificationCategory> m_categories;
    QHash<QString, Pending> m_pending;
    QHash<QString, Shown> m_shown;
    // Identifiers whose Notify call is on its way, with how many such calls there are, and
    // those to close as soon as the service answers.
    QHash<QString, int> m_sending;
    QSet<QString> m_closeWhenShown;
    QList<EarlySignal> m_early; // in arrival order
    ServiceState m_serviceState = ServiceState::unknown;
    // Counts the service's appearances and departures: an answer about it asked for before the
    // latest one is out of date.
    quint64 m_serviceChanges = 0;
    std::function<bool(const NotificationRequest&)> m_presentationFilter;
    std::optional<QStringList> m_capabilities;
    QList<std::function<void()>> m_waitingForCapabilities;
    bool m_askingCapabilities = false;
};

} // namespace corvinta
