/*
 * Runs coroutine jobs in turn from a single drain loop, which enqueue() starts only when none is
 * active.
 */
#include "SerialTaskQueue.h"

#include "Log.h"

#include <exception>

namespace corvinta {

void SerialTaskQueue::enqueue(Job job)
{
    m_pending.push_back(std::move(job));
    if (!m_running)
        drain(QPointer<SerialTaskQueue>(this));
}

QCoro::Task<> SerialTaskQueue::drain(QPointer<SerialTaskQueue> self)
{
    self->m_running = true;
    // The queue may be destroyed while a job is suspended, so the guarded pointer is tested again
    // after each one.
    while (self && !self->m_pending.empty()) {
        // Held here until the job ends, because a lambda coroutine reads its captures from the
        // function object.
        Job job = std::move(self->m_pending.front());
        self->m_pending.pop_front();
        try {
            co_await job();
        } catch (const std::exception& e) {
            corvinta::logLine(u"SerialTaskQueue",
                              QStringLiteral("Job failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            corvinta::logLine(u"SerialTaskQueue", QStringLiteral("Job failed with an unknown error"));
        }
    }
    if (self) {
        // Cleared before the signal, so that a slot calling enqueue() starts a new loop.
        self->m_running = false;
        Q_EMIT self->drained();
    }
}

} // namespace corvinta
