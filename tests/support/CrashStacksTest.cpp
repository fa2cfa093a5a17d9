// The crash stack printer of the test programs: a crash prints every thread's stack through
// gdb, and a gdb that never ends (one stuck on a loaded machine) is stopped at the printer's
// limit, so the crashed program still dies of its signal and CTest reports the crash.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct Outcome
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString log;
};

// Runs the helper with `path` as its PATH and the printer's limit for gdb.
Outcome crashHelper(const QString& path, int limitSeconds)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), path);
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    corvinta::test::endWithThisProcess(helper);
    helper.start(QStringLiteral(CORVINTA_CRASH_HELPER), {QString::number(limitSeconds)});
    Outcome outcome;
    // Far beyond the printer's limit and gdb's quitting, for a loaded machine.
    outcome.finished = helper.waitForFinished((limitSeconds + 60) * 1000);
    if (!outcome.finished) {
        helper.kill();
        helper.waitForFinished();
    }
    outcome.status = helper.exitStatus();
    outcome.log = QString::fromLocal8Bit(helper.readAll());
    return outcome;
}

// A folder holding a "gdb" script with the given body.
void writeGdb(const QTemporaryDir& dir, const QByteArray& body)
{
    QFile gdb(dir.filePath(QStringLiteral("gdb")));
    ASSERT_TRUE(gdb.open(QIODevice::WriteOnly));
    gdb.write("#!/bin/sh\n" + body + '\n');
    gdb.close();
    gdb.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct HungGdb
{
    const char* name;
    QByteArray body;
    friend void PrintTo(const HungGdb& gdb, std::ostream* out) { *out << gdb.name; }
};

class CrashStacksWithAHungGdb : public ::testing::TestWithParam<HungGdb>
{
};

TEST_P(CrashStacksWithAHungGdb, StopsGdbAtTheLimitAndDies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeGdb(dir, GetParam().body);
    const Outcome outcome = crashHelper(dir.path() + QStringLiteral(":/usr/bin:/bin"), 1);
    ASSERT_TRUE(outcome.finished) << outcome.log.toStdString();
    EXPECT_EQ(outcome.status, QProcess::CrashExit) << outcome.log.toStdString();
    EXPECT_TRUE(outcome.log.contains(QStringLiteral("[fake gdb] attached"))) << outcome.log.toStdString();
    EXPECT_TRUE(outcome.log.contains(QStringLiteral("[test] gdb printed no stacks within the limit")))
        << outcome.log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Gdb, CrashStacksWithAHungGdb,
    ::testing::Values(HungGdb{"QuitsWhenAsked", "echo '[fake gdb] attached' >&2\nexec sleep 600"},
                      HungGdb{"IgnoresTheRequestToQuit",
                              "echo '[fake gdb] attached' >&2\ntrap '' TERM\nexec sleep 600"}),
    [](const ::testing::TestParamInfo<HungGdb>& info) { return std::string(info.param.name); });

TEST(CrashStacks, PrintsEveryThreadsStackThroughGdb)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    ASSERT_FALSE(gdb.isEmpty()) << "gdb is one of the packages scripts/setup installs";
    const Outcome outcome = crashHelper(qEnvironmentVariable("PATH"), 60);
    ASSERT_TRUE(outcome.finished) << outcome.log.toStdString();
    EXPECT_EQ(outcome.status, QProcess::CrashExit) << outcome.log.toStdString();
    EXPECT_TRUE(outcome.log.contains(QStringLiteral("Thread 1 "))) << outcome.log.toStdString();
    EXPECT_FALSE(outcome.log.contains(QStringLiteral("within the limit"))) << outcome.log.toStdString();
}

} // namespace
