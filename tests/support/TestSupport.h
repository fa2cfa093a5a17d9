#pragma once
// Helpers shared by the test executables. Every test runs with HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME pointing into a fresh temporary folder (see TestMain.cpp), so nothing
// touches the developer's own data or models.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/prctl.h>

namespace corvinta::test {

// The temporary home folder of this test executable.
QString homeDir();

// Where the build makes the tiny models and sample media (CTest fixtures).
inline QString fixturesDir()
{
    return QStringLiteral(CORVINTA_FIXTURES_DIR);
}
inline QString sourceDir()
{
    return QStringLiteral(CORVINTA_SOURCE_DIR);
}

// Compute threads of every engine a test loads. CTest reserves as many processors for each
// test that loads a model (see CorvintaTesting.cmake), so tests side by side never put more
// spinning engine threads on the cores than there are cores.
inline constexpr int kEngineThreads = CORVINTA_TEST_ENGINE_THREADS;

// Handles the events that are due, or sleeps until one comes, for at most `ms`. A loop of
// these waits without holding a core: processEvents() with a time alone returns at once when
// nothing is due, so a loop of that spins, and tests side by side starve the work they wait on.
inline void handleEventsOrWait(int ms = 5)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop (sleeping while nothing is due) for the given time.
inline void handleEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        handleEventsOrWait(int(std::clamp<qint64>(deadline.remainingTime(), 1, 5)));
}

// Runs the event loop until the condition holds or the time is up; returns the condition. The
// condition is checked at least every 5 ms, so it may also be set by another thread.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        handleEventsOrWait();
    }
    return true;
}

// As waitUntil, and on the way deletes the objects let go of with deleteLater(), as the
// application's event loop does; processEvents() outside a running event loop leaves them.
inline bool waitUntilDeleting(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        },
        timeoutMs);
}

// Makes a child process that the test starts end with the test's process, should that crash
// or be killed: a player or recorder left behind holds one of the shared sound server's
// connections, and a private server keeps running, for the rest of the run. Call before
// start(), on the thread that lives as long as the test (the main thread).
inline void endWithThisProcess(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Kills a child process that is still running when it goes: a failed check leaves none behind.
//   const ChildReaper reaper(child);
class ChildReaper
{
public:
    explicit ChildReaper(QProcess& process) : m_process(process) {}
    ~ChildReaper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

private:
    QProcess& m_process;
};

} // namespace corvinta::test

#include "Log.h"

#include <QMutex>
#include <QStringList>

namespace corvinta::test {

// Collects the log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        corvinta::setLogSink([this](const QString& line) {
            std::function<void()> action;
            {
                QMutexLocker lock(&m_mutex);
                m_lines << line;
                if (m_action && line == m_actionLine)
                    action = std::exchange(m_action, {});
            }
            if (action)
                action();
        });
    }
    ~LogCapture() { corvinta::setLogSink({}); }
    // Runs `action` once, on the thread that writes `line` and before that thread goes on: a
    // test acts at the very point the code reports (holds a server still, unplugs a device).
    void whenLogged(const QString& line, std::function<void()> action)
    {
        QMutexLocker lock(&m_mutex);
        m_actionLine = line;
        m_action = std::move(action);
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& line) const { return lines().contains(line); }
    bool containsPrefix(const QString& prefix) const { return !firstWithPrefix(prefix).isEmpty(); }
    QString firstWithPrefix(const QString& prefix) const
    {
        for (const QString& line : lines())
            if (line.startsWith(prefix))
                return line;
        return {};
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QString m_actionLine;
    std::function<void()> m_action;
};

} // namespace corvinta::test

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <qcorotask.h>
#include <source_location>

namespace corvinta::test {

// How long await() lets a task run: far beyond what any task of a test takes on a loaded
// machine, and short of CTest's own limit, so a task that never ends fails its test with the
// place it was awaited instead of a bare time-out of the whole program.
inline constexpr int kAwaitLimitMs = 240000;

// Runs a task to its end in a nested event loop and returns its value, or rethrows its
// exception. (QCoro::waitFor never returns when the task throws.) A task that has not ended
// within kAwaitLimitMs ends the test program: the task still refers to this frame, so the test
// cannot go on.
template <typename T>
T await(QCoro::Task<T> task, std::source_location where = std::source_location::current())
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&where] {
        std::fprintf(stderr, "[test] the task awaited at %s:%u did not end within %d s\n", where.file_name(),
                     static_cast<unsigned>(where.line()), kAwaitLimitMs / 1000);
        std::fflush(stderr);
        std::abort();
    });
    limit.start(kAwaitLimitMs);
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value = true;
            } else {
                value = co_await task;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace corvinta::test
