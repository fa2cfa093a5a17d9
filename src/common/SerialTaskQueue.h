#pragma once
// Runs queued jobs strictly one at a time, in the order they were queued; each starts only
// after its predecessor has ended. Nothing is removed or cancelled; there is no limit.
//
//   queue.enqueue([=]() -> QCoro::Task<> { co_await processAudio(...); });
//
// Main thread only: jobs are coroutines started on the main thread, which await their heavy
// work on the worker pool.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <qcorotask.h>

namespace corvinta {

class SerialTaskQueue : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<>()>;

    explicit SerialTaskQueue(QObject* parent = nullptr) : QObject(parent) {}

    void enqueue(Job job);

    // Whether a job is running or waiting.
    bool isBusy() const { return m_running || !m_pending.empty(); }

Q_SIGNALS:
    // Emitted when the last queued job has ended.
    void drained();

private:
    static QCoro::Task<> drain(QPointer<SerialTaskQueue> self);

    std::deque<Job> m_pending;
    bool m_running = false;
};

} // namespace corvinta
