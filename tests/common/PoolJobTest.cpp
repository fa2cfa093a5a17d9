// A job on the pool leaves nothing of itself behind by the time its awaiter resumes (no stored
// callable, no result store), and its end arrives after everything it posted.
#include "PoolJob.h"

#include "ModelRelease.h"
#include "WaitForTask.h"

#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

using corvinta::runOnPool;
using corvinta::test::waitForTask;

namespace {

// Counts its live instances (moves do not count). Destroyed on a worker, it holds the worker
// until the main thread has handled what was posted to it: a job that reports its end before
// dropping its captures then lets its awaiter resume first, every time.
class Probe
{
public:
    explicit Probe(std::shared_ptr<std::atomic<int>> alive) : m_alive(std::move(alive)) { ++*m_alive; }
    Probe(Probe&& other) noexcept : m_alive(std::move(other.m_alive)) {}
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe()
    {
        if (!m_alive)
            return;
        EXPECT_TRUE(corvinta::test::letTheMainThreadGoFirst());
        --*m_alive;
    }

private:
    std::shared_ptr<std::atomic<int>> m_alive;
};

TEST(PoolJob, TheCapturesAreGoneWhenTheAwaiterResumes)
{
    const auto alive = std::make_shared<std::atomic<int>>(0);
    int aliveAtResume = -1;
    int value = 0;
    const auto awaiting = [&]() -> QCoro::Task<> {
        QCoro::Task<int> work = runOnPool([probe = Probe(alive)] { return 7; });
        value = co_await work;
        aliveAtResume = *alive;
    };
    waitForTask(awaiting());
    EXPECT_EQ(value, 7);
    EXPECT_EQ(aliveAtResume, 0);
}

TEST(PoolJob, TheValueIsMovedToTheAwaiterAndKeptNowhereElse)
{
    long useCountAtResume = 0;
    const auto awaiting = [&]() -> QCoro::Task<> {
        QCoro::Task<std::shared_ptr<int>> work = runOnPool([] { return std::make_shared<int>(5); });
        const std::shared_ptr<int> value = co_await work;
        useCountAtResume = value.use_count();
    };
    waitForTask(awaiting());
    EXPECT_EQ(useCountAtResume, 1);
}

TEST(PoolJob, AnErrorReachesTheAwaiterAfterTheCapturesWent)
{
    const auto alive = std::make_shared<std::atomic<int>>(0);
    int aliveAtCatch = -1;
    QString error;
    const auto awaiting = [&]() -> QCoro::Task<> {
        QCoro::Task<void> work =
            runOnPool([probe = Probe(alive)] { throw std::runtime_error("engine failed"); });
        try {
            co_await work;
        } catch (const std::runtime_error& e) {
            error = QString::fromUtf8(e.what());
        }
        aliveAtCatch = *alive;
    };
    waitForTask(awaiting());
    EXPECT_EQ(error, u"engine failed");
    EXPECT_EQ(aliveAtCatch, 0);
}

// Partial results a job posts to the awaiting thread are all handled before the awaiter goes on,
// even when the job has long ended by the time the awaiting thread looks.
TEST(PoolJob, TheEndArrivesAfterEverythingTheJobPosted)
{
    QThreadPool pool;
    QSemaphore returned;
    int handled = 0;
    int handledAtResume = -1;
    const auto awaiting = [&]() -> QCoro::Task<> {
        QCoro::Task<int> work = runOnPool(
            [&handled, &returned] {
                for (int i = 0; i < 100; ++i)
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [&handled] { ++handled; }, Qt::QueuedConnection);
                returned.release();
                return 100;
            },
            &pool);
        // The job has posted everything and returned before this thread handles any of it.
        returned.acquire();
        const int posted = co_await work;
        handledAtResume = handled;
        EXPECT_EQ(posted, 100);
    };
    waitForTask(awaiting());
    EXPECT_EQ(handledAtResume, 100);
}

} // namespace
