/*
 * A worker thread takes tasks from the front of a deque that post() fills under the mutex. The
 * destructor only raises the stop flag, wakes the worker and joins it.
 */
#include "SerialQueue.h"

#include <future>
#include <pthread.h>

SerialQueue::SerialQueue(const QString& threadName)
{
    const QByteArray name = threadName.left(15).toUtf8();
    m_thread = std::thread([this, name] {
        pthread_setname_np(pthread_self(), name.constData());
        run();
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::drain()
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&done] { done.set_value(); });
    finished.wait();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // The stop flag alone doesn't end the loop: tasks still queued when the destructor
            // runs are executed first.
            if (m_tasks.empty())
                return; // stopping, and nothing left to run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The lock is released here, so a running task can itself call post().
        task();
    }
}
