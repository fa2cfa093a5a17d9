#pragma once
// The shipped application run by a test as a user starts it: its own process on the test's
// services, its standard output kept line by line (and shown with the test's output), and
// waits that end on what it logs or writes, failing at once when it ends meanwhile.
//
//   ApplicationRun app(environment);
//   ASSERT_TRUE(app.waitUntilRunning(windows));
//   ASSERT_TRUE(app.waitFor([&] { return app.logged(u"[App] Notification action: RECORD_NOW"_qs); },
//                           "it carried out the action"));
#include "Meeting.h"
#include "RecordJson.h"
#include "TestSupport.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>

namespace corvinta::test {

// A limit for a run that hangs, never a margin: every wait below ends on what the application
// reports or writes.
constexpr int kHangLimitMs = 300000;

// One run of the application, its standard output kept line by line.
class ApplicationRun
{
public:
    explicit ApplicationRun(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The application runs on one processor, the one CTest reserves for this test: its
        // engines then compute on one thread, as the test programs' own do. On the cores of a
        // machine that runs other tests side by side, engine threads that wait for each other at
        // every step of a tiny model spin and starve the rest.
        const int cpu = std::max(0, ::sched_getcpu());
        m_process.setChildProcessModifier([cpu] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        });
        m_process.start(QStringLiteral(CORVINTA_APP_EXECUTABLE), QStringList());
    }
    ~ApplicationRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started() { return m_process.waitForStarted(30000); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& process() { return m_process; }

    // The lines written so far (call from a wait: it reads what has arrived).
    const QStringList& lines()
    {
        while (m_process.canReadLine()) {
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
            // Shown with the test's own output, for the log of a run that fails.
            std::printf("  | %s\n", qPrintable(m_lines.last()));
            std::fflush(stdout);
        }
        return m_lines;
    }
    bool logged(const QString& prefix)
    {
        const QStringList& all = lines();
        return std::any_of(all.cbegin(), all.cend(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }
    std::string shown() { return lines().join(u'\n').toStdString(); }

    // Waits until `condition` holds, failing at once when the application ends meanwhile.
    ::testing::AssertionResult waitFor(const std::function<bool()>& condition, const char* what)
    {
        const bool reached = waitUntil(
            [&] {
                lines();
                return condition() || !running();
            },
            kHangLimitMs);
        if (reached && condition())
            return ::testing::AssertionSuccess();
        const bool hung = running();
        if (hung)
            return ::testing::AssertionFailure() << "the application hung before " << what << ":\n"
                                                 << shown() << stacks();
        return ::testing::AssertionFailure()
               << "the application ended before " << what
               << (m_process.exitStatus() == QProcess::CrashExit ? " (by a signal)" : " (status ")
               << (m_process.exitStatus() == QProcess::CrashExit ? std::string()
                                                                 : std::to_string(m_process.exitCode()) + ")")
               << ":\n"
               << shown();
    }

    // Waits until the run shows its window on the display `windows` reads and watches for
    // meetings: its start is over.
    ::testing::AssertionResult waitUntilRunning(X11WindowSource& windows)
    {
        if (!started())
            return ::testing::AssertionFailure() << "it did not start";
        const auto shown = waitFor(
            [&] {
                const QList<WindowInfo> listed = windows.clientWindows();
                return std::any_of(listed.cbegin(), listed.cend(),
                                   [&](const WindowInfo& w) { return w.pid == pid(); });
            },
            "its window was shown");
        if (!shown)
            return shown;
        return waitFor([&] { return logged(QStringLiteral("[MeetingDetectionService] Monitoring started")); },
                       "it watched for meetings");
    }

private:
    // Every thread's stack of the running application, through gdb when it is there: a hang
    // that comes once in hundreds of runs can then be read from the run's log.
    std::string stacks() const
    {
        const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
        if (gdb.isEmpty())
            return {};
        QProcess trace;
        trace.setProcessChannelMode(QProcess::MergedChannels);
        trace.start(gdb,
                    {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                     QString::number(pid()), QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
        // A limit for a debugger that hangs, not a margin.
        if (!trace.waitForFinished(120000))
            trace.kill();
        return "\nThe application's threads:\n" + trace.readAll().toStdString();
    }

    QProcess m_process;
    QStringList m_lines;
};

// The meetings the application has written to its data folder.
inline QList<Meeting> meetingsOnDisk(const QString& dataFolder)
{
    QList<Meeting> meetings;
    const QDir dir(dataFolder + QStringLiteral("/meetings"));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
        if (const auto meeting = RecordJson::readMeetingFile(dir.filePath(name)))
            meetings << *meeting;
    return meetings;
}

} // namespace corvinta::test
