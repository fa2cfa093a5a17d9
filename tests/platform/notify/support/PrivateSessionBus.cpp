/*
 * Starts a dbus-daemon from a configuration written into a temporary folder, reads the address it
 * prints and puts that into the environment, where Qt looks for the session bus. A step that fails
 * returns early and leaves m_address empty, which is how ok() reports it.
 */
#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {
PrivateSessionBus* g_shared = nullptr;
}

PrivateSessionBus& PrivateSessionBus::shared()
{
    if (!g_shared) {
        g_shared = new PrivateSessionBus();
        // Runs as the application object is destroyed, so the daemon is not left to static
        // destruction. Clearing the pointer lets a later shared() start anew.
        qAddPostRoutine([] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    return *g_shared;
}

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_dir.path())
            .toUtf8());
    file.close();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the child process that the destructor can stop.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // The address may arrive in pieces, so output is gathered up to the newline, in short waits
    // that keep the deadline checked.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        m_daemon.waitForReadyRead(100);
        out += m_daemon.readAllStandardOutput();
    }
    if (!out.contains('\n'))
        return;
    m_address = QString::fromUtf8(out.trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}
