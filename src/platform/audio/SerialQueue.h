#pragma once
// A serial work queue on one thread of its own: tasks run one at a time in the order they
// were posted. The audio capture posts copies of its sample buffers here, so the sound
// server's thread never waits for a file write.
//
//   SerialQueue queue(QStringLiteral("corv.audio.sys"));
//   queue.post([samples = std::move(copy)] { writer.write(samples); });
//   queue.drain(); // every task posted before has run
//
// Threads: post() may be called from any thread and never blocks beyond a short internal
// lock. drain() blocks the caller until the queue has run every task posted before it; never
// call it from a task of the same queue. The destructor runs the remaining tasks, then joins.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialQueue
{
public:
    explicit SerialQueue(const QString& threadName);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> task);
    void drain();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks; // guarded by m_mutex
    bool m_stopping = false;                   // guarded by m_mutex
    std::thread m_thread;                      // last: starts once the members above exist
};
