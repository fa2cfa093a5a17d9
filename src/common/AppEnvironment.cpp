/*
 * Asks the session bus whether the notification name has an owner or could be given one by
 * activation; either is enough.
 */
#include "AppEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace corvinta {

bool runsAsInstalledApplication()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    // A service started on demand has no owner before its first use.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

} // namespace corvinta
