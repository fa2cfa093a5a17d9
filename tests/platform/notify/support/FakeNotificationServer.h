#pragma once
// A notification service for tests: owns org.freedesktop.Notifications on the given bus
// (through a connection of its own), records what it is asked and can invoke actions.
//
//   FakeNotificationServer server(bus.address());
//   ... server.notifications().last().body ...
//   server.invokeAction(id, u"RECORD_NOW"_qs);
//   server.setDuringNotify([&](const Notification& n) { server.invokeAction(n.id, u"RECORD_NOW"_qs); });
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification
    {
        uint id = 0;
        QString applicationName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit FakeNotificationServer(const QString& busAddress,
                                    QStringList capabilities = {QStringLiteral("actions"),
                                                                QStringLiteral("body"),
                                                                QStringLiteral("body-markup")});
    ~FakeNotificationServer() override;

    bool ok() const { return m_ok; }
    // Gives the name up again (the bus then has no notification service).
    void unregister();

    QList<Notification> notifications() const { return m_notifications; }
    QList<uint> closed() const { return m_closed; }
    // Ids shown and not closed.
    QList<uint> open() const { return m_open; }

    // The user's choice: ActionInvoked, then NotificationClosed (it closes the notification).
    void invokeAction(uint id, const QString& actionKey);
    // Runs inside each Notify, before its answer is sent: what it makes the service emit (an
    // action, a close) reaches the bus ahead of the answer that names the notification's id.
    void setDuringNotify(std::function<void(const Notification&)> hook) { m_duringNotify = std::move(hook); }
    // The id the next new notification gets (ids count up from there).
    void setNextId(uint id) { m_nextId = id; }

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& applicationName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    QStringList m_capabilities;
    QList<Notification> m_notifications;
    QList<uint> m_closed;
    QList<uint> m_open;
    uint m_nextId = 1;
    std::function<void(const Notification&)> m_duringNotify;
    bool m_ok = false;
};
