/*
 * Checks that queued coroutine jobs run one after another in the order they were enqueued, and
 * that a job ending in an exception does not keep the next from running. Jobs suspend on a timer,
 * giving any overlap a chance to show, and each test waits until the queue is no longer busy
 * before checking the results.
 */
#include "SerialTaskQueue.h"

#include "TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcorotimer.h>

using namespace corvinta;

namespace {
QCoro::Task<> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}
} // namespace

TEST(SerialTaskQueue, RunsJobsOneAtATimeInQueueOrder)
{
    SerialTaskQueue queue;
    QStringList events;
    int running = 0;
    int maxRunning = 0;
    auto job = [&](QString name, int ms) {
        return [&, name, ms]() -> QCoro::Task<> {
            // Captures are copied into the frame before the first suspension.
            const QString n = name;
            const int duration = ms;
            ++running;
            maxRunning = std::max(maxRunning, running);
            events << n + QStringLiteral(" start");
            co_await sleepMs(duration);
            events << n + QStringLiteral(" end");
            --running;
        };
    };
    // The first job is the slowest: if they overlapped, b (5 ms) would end before a (50 ms) and
    // maxRunning would pass 1.
    queue.enqueue(job(QStringLiteral("a"), 50));
    queue.enqueue(job(QStringLiteral("b"), 5));
    queue.enqueue(job(QStringLiteral("c"), 20));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !queue.isBusy(); }));
    EXPECT_EQ(maxRunning, 1);
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start"),
                           QStringLiteral("b end"), QStringLiteral("c start"), QStringLiteral("c end")}));
}

struct FailureCase
{
    const char* name;
    std::function<void()> fail;
};

class SerialTaskQueueFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(SerialTaskQueueFailures, AFailingJobDoesNotStopTheQueue)
{
    SerialTaskQueue queue;
    bool secondRan = false;
    // The throw comes after a suspension, so it is raised on resumption, not during the job's
    // first stretch. The coroutine reads fail from the closure then, so the closure must outlive
    // it.
    queue.enqueue([fail = GetParam().fail]() -> QCoro::Task<> {
        co_await sleepMs(1);
        fail();
    });
    queue.enqueue([&]() -> QCoro::Task<> {
        secondRan = true;
        co_return;
    });
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !queue.isBusy(); }));
    EXPECT_TRUE(secondRan);
}

// An int is not a std::exception, so a handler for that type alone would miss the second case.
INSTANTIATE_TEST_SUITE_P(Throws, SerialTaskQueueFailures,
                         ::testing::Values(FailureCase{"StandardException",
                                                       [] { throw std::runtime_error("boom"); }},
                                           FailureCase{"AnythingElse", [] { throw 42; }}),
                         [](const auto& info) { return std::string(info.param.name); });
