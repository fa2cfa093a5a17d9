#pragma once
// Whether the shared test sound server (scripts/test-services) is there, for the tests that
// play into it or record from it:
//   void SetUp() override { ASSERT_TRUE(corvinta::test::sharedSoundServerRuns()); }
// A server that has gone fails each such test at once with one sentence that says so, instead
// of a run of failures that seem to have nothing to do with it. It asks the server with pactl,
// so any test program can use it.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace corvinta::test {

// Where the shared server's clients connect: $PULSE_SERVER, or the socket in
// $PULSE_RUNTIME_PATH (what libpulse itself does). Empty when neither is set.
inline QString sharedSoundServerAddress()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.isEmpty())
        return server;
    const QString runtime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    return runtime.isEmpty() ? QString() : QStringLiteral("unix:") + runtime + QStringLiteral("/native");
}

inline ::testing::AssertionResult sharedSoundServerRuns()
{
    const QString address = sharedSoundServerAddress();
    if (address.isEmpty())
        return ::testing::AssertionFailure()
               << "the test sound server is not set up: PULSE_SERVER and PULSE_RUNTIME_PATH are empty "
                  "(scripts/test-services starts it)";
    const QString socket = address.startsWith(QStringLiteral("unix:")) ? address.mid(5) : QString();
    if (!socket.isEmpty() && !QFile::exists(socket))
        return ::testing::AssertionFailure()
               << "the test sound server is not running at " << socket.toStdString();
    // The server's process, from its pid file: gone, or ended and not yet reaped.
    const QString runtime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    QFile pidFile(runtime + QStringLiteral("/pid"));
    if (!runtime.isEmpty() && pidFile.open(QIODevice::ReadOnly)) {
        const QByteArray pid = pidFile.readAll().trimmed();
        QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
        const QByteArray fields = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        const qsizetype afterName = fields.lastIndexOf(')');
        if (fields.isEmpty() || (afterName > 0 && fields.mid(afterName + 2, 1) == "Z"))
            return ::testing::AssertionFailure() << "the test sound server is not running at "
                                                 << (socket.isEmpty() ? address : socket).toStdString()
                                                 << " (its process " << pid.toStdString() << " has ended)";
    }
    auto list = [&](const char* what, QString* error) -> QStringList {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), address, QStringLiteral("list"),
                                              QStringLiteral("short"), QString::fromLatin1(what)});
        // A limit for a server that hangs, not a margin: it answers in milliseconds.
        if (!pactl.waitForFinished(30000)) {
            pactl.kill();
            pactl.waitForFinished();
            *error = QStringLiteral("it does not answer");
            return {};
        }
        if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
            *error = QString::fromUtf8(pactl.readAllStandardError()).trimmed();
            return {};
        }
        QStringList names;
        for (const QString& line :
             QString::fromUtf8(pactl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            names << line.section(u'\t', 1, 1);
        return names;
    };
    QString error;
    const QStringList sinks = list("sinks", &error);
    const QStringList sources = error.isEmpty() ? list("sources", &error) : QStringList();
    if (!error.isEmpty())
        return ::testing::AssertionFailure()
               << "the test sound server at " << address.toStdString()
               << " does not take a client: " << error.toStdString()
               << (error.contains(QStringLiteral("terminated")) ? " (it takes at most 64 at once)" : "");
    for (const QString& sink : {QStringLiteral("spk"), QStringLiteral("micfeed")})
        if (!sinks.contains(sink))
            return ::testing::AssertionFailure() << "the test sound server at " << address.toStdString()
                                                 << " has no sink " << sink.toStdString();
    if (!sources.contains(QStringLiteral("vmic")))
        return ::testing::AssertionFailure()
               << "the test sound server at " << address.toStdString() << " has no source vmic";
    return ::testing::AssertionSuccess();
}

} // namespace corvinta::test
