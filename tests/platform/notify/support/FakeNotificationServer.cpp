/*
 * Plays the desktop's notification service on a bus connection of its own and records
 * notifications and close requests for tests to read back. Notify hands out an id and lists it in
 * m_open; CloseNotification and invokeAction take it out again and emit the signals a client
 * listens for.
 */
#include "FakeNotificationServer.h"

#include <QUuid>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(const QString& busAddress, QStringList capabilities)
    : m_connectionName(QStringLiteral("fake-notifications-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_connection(QDBusConnection::connectToBus(busAddress, m_connectionName)),
      m_capabilities(std::move(capabilities))
{
    // The object is exported before the name is claimed, so a client that sees the service can
    // already call it. A failure at any step stops the chain and leaves ok() false.
    m_ok = m_connection.isConnected() &&
           m_connection.registerObject(kPath, this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           m_connection.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    unregister();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeNotificationServer::unregister()
{
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString& applicationName, uint replacesId, const QString&,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int)
{
    // An id is reused only while it is open: with 1 open and m_nextId at 2, replacesId 1 gives 1,
    // but replacesId 7 gives 2.
    const uint id = (replacesId != 0 && m_open.contains(replacesId)) ? replacesId : m_nextId++;
    m_notifications.append({id, applicationName, replacesId, summary, body, actions, hints});
    if (!m_open.contains(id))
        m_open.append(id);
    if (m_duringNotify)
        m_duringNotify(m_notifications.last());
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    m_closed.append(id);
    // Closing an unknown or already closed id is recorded but emits nothing. Reason 3 stands for a
    // close by call, 2 in invokeAction for a dismissal by the user.
    if (m_open.removeAll(id) > 0)
        Q_EMIT NotificationClosed(id, 3);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& protocolVersion)
{
    vendor = QStringLiteral("Corvinta tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey)
{
    Q_EMIT ActionInvoked(id, actionKey);
    m_open.removeAll(id);
    Q_EMIT NotificationClosed(id, 2);
}
