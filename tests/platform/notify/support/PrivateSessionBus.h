#pragma once
// A private D-Bus daemon, with no service activation, made the session bus of this process.
// Must be started before anything in the process uses QDBusConnection::sessionBus().
//
//   PrivateSessionBus& bus = PrivateSessionBus::shared();   // one per process
//   FakeNotificationServer server(bus.address());
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateSessionBus
{
public:
    // The process's bus, started on first use and stopped when the application object goes.
    static PrivateSessionBus& shared();

    PrivateSessionBus();
    ~PrivateSessionBus();
    bool ok() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};
