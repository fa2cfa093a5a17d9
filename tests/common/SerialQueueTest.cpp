#include "SerialQueue.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;

namespace {

// Occupies the queue until released, so that blocks queued behind it wait.
struct Occupied
{
    explicit Occupied(SerialQueue& queue)
    {
        queue.async([this] {
            started.release();
            gate.acquire();
        });
        started.acquire();
    }
    QSemaphore started;
    QSemaphore gate;
};

} // namespace

TEST(SerialQueue, SyncRunsAfterEverythingQueuedBeforeAndReturnsItsValue)
{
    SerialQueue queue(QStringLiteral("test.serial"), QThread::NormalPriority);
    std::vector<int> order; // touched only on the queue's thread until sync() returns
    for (int i = 0; i < 5; ++i)
        queue.async([&order, i] { order.push_back(i); });
    const int size = queue.sync([&order] {
        order.push_back(99);
        return int(order.size());
    });
    EXPECT_EQ(size, 6);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
}

TEST(SerialQueue, SyncPassesOnWhatItsBlockThrows)
{
    SerialQueue queue(QStringLiteral("test.serial"), QThread::NormalPriority);
    EXPECT_THROW(queue.sync([]() -> int { throw std::invalid_argument("bad"); }), std::invalid_argument);
    EXPECT_EQ(queue.sync([] { return 7; }), 7); // the queue still runs
}

TEST(SerialQueue, DrainWaitsForEverythingQueuedBefore)
{
    SerialQueue queue(QStringLiteral("test.serial"));
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i)
        queue.async([&ran] { ++ran; });
    EXPECT_TRUE(queue.drain());
    EXPECT_EQ(ran.load(), 50);
}

// A waiting call whose block is dropped by the destructor; it reports whether it returned.
struct WaitingCall
{
    const char* name;
    std::function<bool(SerialQueue&, bool& ran)> call; // true: returned normally
};

class SerialQueueDroppedWait : public ::testing::TestWithParam<WaitingCall>
{
};

TEST_P(SerialQueueDroppedWait, ReturnsInsteadOfWaitingWhenItsBlockIsDroppedAtDestruction)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("test.serial"));
    Occupied occupied(*queue);

    std::atomic<int> outcome{0}; // 1 returned normally, 2 told it was stopped
    bool ran = false;
    QThread* caller = QThread::create([&] {
        try {
            outcome = GetParam().call(*queue, ran) ? 1 : 2;
        } catch (const SerialQueueStopped&) {
            outcome = 2;
        }
    });
    caller->start();
    // Its block is queued behind the occupying one.
    while (queue->pendingBlocks() < 1)
        QThread::yieldCurrentThread();

    // The destructor waits for the occupying block; the caller must wake before that.
    QThread* destroyer = QThread::create([&queue] { queue.reset(); });
    destroyer->start();
    caller->wait();
    EXPECT_EQ(outcome.load(), 2);
    EXPECT_FALSE(ran);

    occupied.gate.release();
    destroyer->wait();
    delete caller;
    delete destroyer;
}

INSTANTIATE_TEST_SUITE_P(Calls, SerialQueueDroppedWait,
                         ::testing::Values(WaitingCall{"Sync",
                                                       [](SerialQueue& queue, bool& ran) {
                                                           queue.sync([&ran] { ran = true; });
                                                           return true;
                                                       }},
                                           WaitingCall{"Drain", [](SerialQueue& queue,
                                                                   bool&) { return queue.drain(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialQueue, AsyncAndSyncAreRefusedOnceDestructionBegins)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("test.serial"), QThread::NormalPriority);
    SerialQueue* raw = queue.get();
    std::atomic<bool> refused{false};
    std::atomic<bool> syncStopped{false};
    QSemaphore inside;
    QSemaphore gate;
    // The running block tries to queue more once destruction has begun: async is refused.
    queue->async([&] {
        inside.release();
        gate.acquire();
        refused = !raw->async([] {});
    });
    inside.acquire();
    QThread* destroyer = QThread::create([&queue] { queue.reset(); });
    destroyer->start();
    // A sync() made while the destructor waits for the running block.
    QThread* late = QThread::create([&] {
        // Queues empty blocks (dropped later) until the destructor has marked the queue stopping.
        while (raw->async([] {}))
            QThread::yieldCurrentThread();
        try {
            raw->sync([] {});
        } catch (const SerialQueueStopped&) {
            syncStopped = true;
        }
    });
    late->start();
    late->wait();
    gate.release();
    destroyer->wait();
    EXPECT_TRUE(refused.load());
    EXPECT_TRUE(syncStopped.load());
    delete destroyer;
    delete late;
}
