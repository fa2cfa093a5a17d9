#pragma once
// For tests of when a model's memory goes back: whether a model file is still mapped, the log
// as it stood at the instant a given line was written, and a hold that makes a worker's late
// release come after the main thread has gone on.
//
//   ReleaseWatch watch({u"[Service] Model weights released"_qs}, [&](const QString&) { return
//   !isFileMapped(path); });
//   ... run ...
//   EXPECT_EQ(watch.checkAt(u"[Service] Model weights released"_qs), true);
#include "Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace corvinta::test {

// Whether the file is mapped into this process (llama.cpp maps the weights of a GGUF file and
// unmaps them when the model is freed).
inline bool isFileMapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(path);
}

// On a thread other than the main one: blocks until the main thread has handled every event
// posted to it before this call. A destructor that calls it makes a worker that releases its
// copy of something after posting the end of its job let the main thread handle that end (and
// go on) first, so a late release is seen every time, not only on a loaded machine. Returns
// false when the main thread did not get there within a minute (it is blocked). On the main
// thread it returns true at once.
inline bool letTheMainThreadGoFirst()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        return true;
    const auto passed = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        app, [passed] { passed->release(); }, Qt::QueuedConnection);
    return passed->tryAcquire(1, 60000);
}

// Collects the log lines written while it lives and, for each line in `watched`, what `check`
// returned for it at the instant the line was written (on the logging thread, under the log's
// lock: the check must not log).
class ReleaseWatch
{
public:
    ReleaseWatch(QStringList watched, std::function<bool(const QString& line)> check)
        : m_watched(std::move(watched)), m_check(std::move(check))
    {
        corvinta::setLogSink([this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_lines << line;
            if (m_watched.contains(line))
                m_checks.insert(line, m_check(line));
        });
    }
    ~ReleaseWatch() { corvinta::setLogSink({}); }
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;

    // The check at the last time `line` was written; none when it was not.
    std::optional<bool> checkAt(const QString& line) const
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_checks.constFind(line);
        return it == m_checks.cend() ? std::nullopt : std::optional<bool>(*it);
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& line) const { return lines().contains(line); }
    // The position of the first line equal to `line`, -1 when there is none.
    qsizetype indexOf(const QString& line) const { return lines().indexOf(line); }

private:
    const QStringList m_watched;
    const std::function<bool(const QString&)> m_check;
    mutable QMutex m_mutex;
    QStringList m_lines;
    QHash<QString, bool> m_checks;
};

} // namespace corvinta::test
