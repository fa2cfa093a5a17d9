#pragma once
// A serial work queue on one named thread of its own: blocks run one at a time, in the order
// they were queued.
//
//   SerialQueue queue(QStringLiteral("corvinta.rag.embedding"), QThread::LowPriority);
//   queue.async([] { /* runs on the queue's thread */ });
//   int n = queue.sync([] { return 42; });   // blocks the caller until the block has run
//
// Thread rules: async() and sync() may be called from any thread except the queue's own thread
// (sync() from inside a block would wait for itself; it is refused with an assertion).
// Destruction: the destructor lets the running block finish, drops the blocks still queued
// (their captures are destroyed on the destroying thread) and joins the thread.
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

namespace corvinta {

class SerialQueue
{
public:
    SerialQueue(const QString& label, QThread::Priority priority);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // False when the queue is being destroyed (the block is dropped).
    bool async(std::function<void()> block);

    template <typename F> auto sync(F&& block) -> decltype(block())
    {
        Q_ASSERT(!isQueueThread());
        using R = decltype(block());
        std::packaged_task<R()> task(std::forward<F>(block));
        std::future<R> result = task.get_future();
        if (!async([&task] { task(); }))
            throw std::runtime_error("serial queue stopped");
        return result.get();
    }

    bool isQueueThread() const;
    QString label() const { return m_label; }

private:
    void run();

    const QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_blocks; // guarded by m_mutex
    bool m_stopping = false;                    // guarded by m_mutex
    QThread* m_thread = nullptr;                // joined and deleted by the destructor
};

} // namespace corvinta
