// One Corvinta per data folder, with the shipped application on a private X server and session
// bus: a second start on the folder of a running one brings that one forward and ends before it
// touches the folder; runs on other folders on the same bus never meet; without a session bus
// the lock alone keeps a second start out.
#include "AppStateTestSupport.h"
#include "ApplicationRun.h"
#include "AudioFileTools.h"
#include "PrivateSessionBus.h"
#include "RecordIds.h"
#include "RecordingFiles.h"
#include "TestSupport.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

using namespace corvinta;
using namespace corvinta::test;

namespace {

class InstanceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = &PrivateSessionBus::shared(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_bus->ok());
        ASSERT_TRUE(m_x11.ok()) << m_x11.error().toStdString();
        // The tiny models where the application looks: its start-up downloads nothing.
        placeTinyModels();
    }
    void TearDown() override { removeTinyModels(); }

    // The application's environment with its data in `dataHome` (XDG_DATA_HOME), on the test's
    // bus unless `withBus` is false.
    QProcessEnvironment environment(const QString& dataHome, bool withBus = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x11.displayName()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   withBus ? s_bus->address()
                           : QStringLiteral("unix:path=") + m_dir.path() + QStringLiteral("/no-session-bus"));
        return env;
    }
    ::testing::AssertionResult runs(ApplicationRun& app) { return app.waitUntilRunning(m_windows); }
    // A second start that ends by itself with status 0, before it gets as far as a run does
    // (watching for meetings comes once the data folder is read).
    static ::testing::AssertionResult endsAtOnce(ApplicationRun& app)
    {
        if (!app.started())
            return ::testing::AssertionFailure() << "it did not start";
        const auto ranOn = [&] {
            return app.logged(QStringLiteral("[MeetingDetectionService] Monitoring started"));
        };
        // Returns once it has ended or run on (or fails as a hang).
        static_cast<void>(app.waitFor(ranOn, "its end"));
        if (ranOn())
            return ::testing::AssertionFailure() << "it ran beside the first one:\n" << app.shown();
        if (app.running() && !app.process().waitForFinished(kHangLimitMs))
            return ::testing::AssertionFailure() << "it kept running:\n" << app.shown();
        if (app.process().exitStatus() != QProcess::NormalExit || app.process().exitCode() != 0)
            return ::testing::AssertionFailure()
                   << "it ended with status " << app.process().exitCode() << ":\n"
                   << app.shown();
        return ::testing::AssertionSuccess();
    }
    static ::testing::AssertionResult quits(ApplicationRun& app)
    {
        app.process().terminate();
        if (!app.process().waitForFinished(kHangLimitMs))
            return ::testing::AssertionFailure() << "it did not quit:\n" << app.shown();
        if (app.process().exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure() << "it crashed on its way out:\n" << app.shown();
        return ::testing::AssertionSuccess();
    }

    static PrivateSessionBus* s_bus;
    QTemporaryDir m_dir;
    X11TestSession m_x11;
    X11WindowSource m_windows{m_x11.displayName()};
};
PrivateSessionBus* InstanceTest::s_bus = nullptr;

} // namespace

// While one run records, a second start on its folder would take the running recording's
// working files for a crash's leftovers. Here the folder holds what a crash leaves (a system
// working file no meeting names, an import's partial copy) once the first run is up: the
// second start asks the first to come forward and ends, and nothing in the folder changes.
TEST_F(InstanceTest, ASecondStartBringsTheFirstForwardAndTouchesNothing)
{
    const QString dataHome = m_dir.path() + QStringLiteral("/data");
    const DataFolder folder(dataHome + QStringLiteral("/Corvinta"));
    ApplicationRun first(environment(dataHome));
    ASSERT_TRUE(runs(first));

    ASSERT_TRUE(QDir().mkpath(folder.recordings()));
    const QString stamp = recordingfiles::timeStamp(QDateTime::currentDateTimeUtc().addSecs(-60));
    const QString working = folder.recordings() + u'/' + recordingfiles::systemWorkingFileName(stamp);
    writeCaf(working, 48000, 2, sine(48000, 2, 2.0, 440));
    const QString documents = qEnvironmentVariable("HOME") + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString partial = documents + QStringLiteral("/.") + uuidText(QUuid::createUuid()) +
                            QStringLiteral("_Standup.m4a.part");
    {
        QFile file(partial);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }

    ApplicationRun second(environment(dataHome));
    ASSERT_TRUE(endsAtOnce(second));
    EXPECT_TRUE(second.logged(QStringLiteral("[App] Corvinta already runs on "))) << second.shown();
    ASSERT_TRUE(first.waitFor(
        [&] { return first.logged(QStringLiteral("[App] Another start asked for the window")); },
        "the second start asked for its window"));
    EXPECT_TRUE(QFile::exists(working)) << "the second start took the working file";
    EXPECT_TRUE(QFile::exists(partial)) << "the second start removed the partial copy";
    EXPECT_TRUE(meetingsOnDisk(folder.root()).isEmpty()) << "the second start made a meeting";
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(quits(first));
}

// Runs on folders of their own share one bus without seeing each other, as the test programs
// that run side by side do.
TEST_F(InstanceTest, RunsOnOtherDataFoldersDoNotMeet)
{
    ApplicationRun one(environment(m_dir.path() + QStringLiteral("/one")));
    ASSERT_TRUE(runs(one));
    ApplicationRun other(environment(m_dir.path() + QStringLiteral("/other")));
    ASSERT_TRUE(runs(other));
    EXPECT_FALSE(other.logged(QStringLiteral("[App] Corvinta already runs on"))) << other.shown();
    EXPECT_FALSE(one.logged(QStringLiteral("[App] Another start asked for the window"))) << one.shown();
    EXPECT_TRUE(quits(other));
    EXPECT_TRUE(quits(one));
}

// Without a session bus the lock in the data folder alone keeps the second start out.
TEST_F(InstanceTest, WithoutASessionBusTheLockKeepsASecondStartOut)
{
    const QString dataHome = m_dir.path() + QStringLiteral("/data");
    ApplicationRun first(environment(dataHome, false));
    ASSERT_TRUE(runs(first));
    ApplicationRun second(environment(dataHome, false));
    ASSERT_TRUE(endsAtOnce(second));
    EXPECT_TRUE(second.logged(QStringLiteral("[App] Corvinta already runs on "))) << second.shown();
    EXPECT_TRUE(quits(first));
}
