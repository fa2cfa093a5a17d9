#pragma once
// The headless Wayland session that scripts/test-services starts for the screen-capture tests
// (corvinta_start_screencast_services): sway, PipeWire with WirePlumber, and the desktop portal
// on a session bus of its own, whose output chooser is a script that answers for the user.
//
//   ScreenCastTestSession session;            // ASSERT_TRUE(session.runs()) in SetUp()
//   PortalScreenCast portal(settings, session.bus());
//   session.setChooserAnswer(u"cancel"_qs);   // the next chooser is declined
//   ASSERT_TRUE(session.paint(Qt::red));      // the whole output turns red
//
// Tests that use it take the CTest resource lock "screencast_session": they share one screen.
#include <QColor>
#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUuid>
#include <gtest/gtest.h>

namespace corvinta::test {

class ScreenCastTestSession
{
public:
    ScreenCastTestSession() : m_dir(qEnvironmentVariable("CORVINTA_TEST_SCREENCAST_DIR"))
    {
        if (m_dir.isEmpty())
            return;
        m_busAddress = readLine(QStringLiteral("bus"));
        m_swaySocket = readLine(QStringLiteral("swaysock"));
        m_output = readLine(QStringLiteral("output"));
        if (!m_busAddress.isEmpty())
            m_bus = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
        // Every test starts from the chooser answering with the session's output.
        setChooserAnswer(m_output);
    }
    ~ScreenCastTestSession()
    {
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(m_connectionName);
        if (!m_output.isEmpty())
            setChooserAnswer(m_output);
    }
    ScreenCastTestSession(const ScreenCastTestSession&) = delete;
    ScreenCastTestSession& operator=(const ScreenCastTestSession&) = delete;

    ::testing::AssertionResult runs() const
    {
        if (m_dir.isEmpty())
            return ::testing::AssertionFailure()
                   << "the screen-capture session is not set up: CORVINTA_TEST_SCREENCAST_DIR is empty "
                      "(scripts/test-services starts it)";
        if (m_output.isEmpty() || m_swaySocket.isEmpty())
            return ::testing::AssertionFailure()
                   << "the session's compositor did not start; see " << m_dir.toStdString() << "/sway.log";
        if (!m_bus.isConnected())
            return ::testing::AssertionFailure()
                   << "the session's bus does not answer at " << m_busAddress.toStdString();
        return ::testing::AssertionSuccess();
    }

    // A connection of this object's own to the session's bus.
    QDBusConnection bus() const { return m_bus; }
    QString output() const { return m_output; }
    QString dir() const { return m_dir; }

    // What the chooser answers from now on: an output's name, or "cancel".
    void setChooserAnswer(const QString& answer) const
    {
        QFile file(m_dir + QStringLiteral("/chooser-answer"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(answer.toUtf8() + '\n');
    }
    // How often the chooser was asked since the session started.
    int chooserCalls() const
    {
        QFile file(m_dir + QStringLiteral("/chooser-calls"));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
    }

    // Fills the output with one colour.
    bool paint(const QColor& colour) const
    {
        return sway({QStringLiteral("output"), m_output, QStringLiteral("bg"), colour.name(),
                     QStringLiteral("solid_color")});
    }
    // Runs a sway command ("output", "HEADLESS-1", "disable", …); whether sway took it.
    bool sway(const QStringList& command) const
    {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), m_swaySocket} + command);
        // A limit for a compositor that hangs, not a margin: it answers in milliseconds.
        return swaymsg.waitForFinished(30000) && swaymsg.exitStatus() == QProcess::NormalExit &&
               swaymsg.exitCode() == 0;
    }

    // Adds a headless output and returns its name (empty when sway refused).
    QString createOutput() const
    {
        const QStringList before = outputs();
        if (!sway({QStringLiteral("create_output")}))
            return {};
        for (const QString& name : outputs()) {
            if (!before.contains(name))
                return name;
        }
        return {};
    }
    // Takes an output away, as unplugging a monitor does (sway keeps it listed, disabled).
    bool removeOutput(const QString& name) const
    {
        return sway({QStringLiteral("output"), name, QStringLiteral("disable")});
    }
    QStringList outputs() const
    {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), m_swaySocket, QStringLiteral("-t"),
                                                  QStringLiteral("get_outputs"), QStringLiteral("-r")});
        if (!swaymsg.waitForFinished(30000))
            return {};
        QStringList names;
        for (const QJsonValue& output : QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).array())
            names.append(output.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

private:
    QString readLine(const QString& name) const
    {
        QFile file(m_dir + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readLine()).trimmed();
    }

    QString m_dir;
    QString m_busAddress;
    QString m_swaySocket;
    QString m_output;
    const QString m_connectionName =
        QStringLiteral("screencast-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection m_bus{QString()};
};

} // namespace corvinta::test
