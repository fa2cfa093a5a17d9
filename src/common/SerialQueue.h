#pragma once
// A serial work queue on one named thread of its own: blocks run one at a time, in the order
// they were queued. The retrieval index embeds on one; the audio capture posts copies of its
// sample buffers to one, so the sound server's thread never waits for a file write.
//
//   SerialQueue queue(QStringLiteral("corvinta.rag.embedding"), QThread::LowPriority);
//   queue.async([] { /* runs on the queue's thread */ });
//   int n = queue.sync([] { return 42; });   // blocks the caller until the block has run
//   queue.drain();                           // every block queued before has run
//
// Thread rules: async() may be called from any thread and never blocks beyond a short internal
// lock. sync() and drain() may be called from any thread except the queue's own thread (from
// inside a block they would wait for themselves; that is refused with an assertion).
// Jobs that are coroutines on the main thread use SerialTaskQueue instead.
// Destruction: the destructor drops the blocks still queued (their captures are destroyed on
// the destroying thread, at once), then lets the running block finish and joins the thread.
// A sync() whose block is dropped, or that is called once destruction has begun, throws
// SerialQueueStopped instead of waiting: it never touches the queue again, so its caller may
// be on another thread while the queue goes.
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace corvinta {

class SerialQueueStopped : public std::runtime_error
{
public:
    SerialQueueStopped() : std::runtime_error("serial queue stopped") {}
};

class SerialQueue
{
public:
    // The label names the thread (the system shows its first 15 characters).
    explicit SerialQueue(const QString& label, QThread::Priority priority = QThread::NormalPriority);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // False when the queue is being destroyed (the block is dropped).
    bool async(std::function<void()> block);

    // Runs block on the queue and returns its result; throws SerialQueueStopped when the block
    // is dropped unrun, and whatever the block throws.
    template <typename F> auto sync(F&& block) -> decltype(block())
    {
        Q_ASSERT(!isQueueThread());
        using R = decltype(block());
        // Only the queued block owns the task: dropping the block destroys the task, which
        // breaks its promise and wakes this caller.
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(block));
        std::future<R> result = task->get_future();
        if (!async([task = std::move(task)] { (*task)(); }))
            throw SerialQueueStopped();
        try {
            return result.get();
        } catch (const std::future_error& error) {
            if (error.code() == std::future_errc::broken_promise)
                throw SerialQueueStopped();
            throw;
        }
    }

    // Waits until every block queued before has run. False when the queue is being destroyed
    // (what was queued is dropped, not run).
    bool drain();

    // The number of blocks queued and not yet started.
    qsizetype pendingBlocks() const;

    bool isQueueThread() const;
    QString label() const { return m_label; }

private:
    void run();

    const QString m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_blocks; // guarded by m_mutex
    bool m_stopping = false;                    // guarded by m_mutex
    QThread* m_thread = nullptr;                // joined and deleted by the destructor
};

} // namespace corvinta
