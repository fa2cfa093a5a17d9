/*
 * Hands blocks from any thread to one worker through a deque, with a mutex and a condition
 * variable. async() appends and wakes the worker, which takes one block at a time; the destructor
 * sets the stop flag, empties the deque and joins.
 */
#include "SerialQueue.h"

namespace corvinta {

SerialQueue::SerialQueue(const QString& label, QThread::Priority priority) : m_label(label)
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(label);
    m_thread->start(priority);
}

SerialQueue::~SerialQueue()
{
    // Swapped out under the lock but destroyed outside it, since destroying captures can run
    // arbitrary code, even a call back into this queue.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_blocks);
    }
    m_wake.notify_all();
    // Dropped before the running block is waited for, so that a sync() caller behind it wakes
    // now with its broken promise instead of after that block.
    dropped.clear();
    m_thread->wait();
    delete m_thread;
}

bool SerialQueue::drain()
{
    try {
        sync([] {});
        return true;
    } catch (const SerialQueueStopped&) {
        return false;
    }
}

qsizetype SerialQueue::pendingBlocks() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_blocks.size());
}

bool SerialQueue::async(std::function<void()> block)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_blocks.push_back(std::move(block));
    }
    m_wake.notify_one();
    return true;
}

bool SerialQueue::isQueueThread() const
{
    return QThread::currentThread() == m_thread;
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            // Checked before a block is taken, so nothing queued starts once stopping has begun.
            if (m_stopping)
                return;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        // Runs unlocked, so the block may itself call async().
        block();
    }
}

} // namespace corvinta
