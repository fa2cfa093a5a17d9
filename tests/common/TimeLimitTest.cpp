#include "TimeLimit.h"

#include "WaitForTask.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using corvinta::withTimeout;
using corvinta::test::waitForTask;

namespace {

struct TestTimeout
{
};
struct OwnError : std::runtime_error
{
    OwnError() : std::runtime_error("own failure") {}
};

// A fake job that ends after one turn of the event loop (quick), or runs until it is asked to
// stop: then it ends (cooperative) or notices and runs on for `runsOnAfterStop` first. Either
// way the order of its end and the limit never depends on how fast the machine is. It returns a
// value or fails. `ended` records when it really stopped.
struct FakeJob
{
    bool quick = false;
    bool cooperative = true;
    bool fails = false;
    std::chrono::milliseconds runsOnAfterStop{0};
    bool ended = false;
    qint64 endedAtMs = -1;
    bool sawStop = false;
    QElapsedTimer* clock = nullptr;

    QCoro::Task<int> run(std::stop_token stop)
    {
        if (quick) {
            co_await QCoro::sleepFor(2ms);
        } else {
            while (!stop.stop_requested())
                co_await QCoro::sleepFor(2ms);
            sawStop = true;
            if (!cooperative) {
                QElapsedTimer after;
                after.start();
                while (after.elapsed() < runsOnAfterStop.count())
                    co_await QCoro::sleepFor(2ms);
            }
        }
        ended = true;
        endedAtMs = clock->elapsed();
        if (fails)
            throw OwnError();
        co_return 42;
    }
};

struct Outcome
{
    std::optional<int> value;
    bool timedOut = false;
    bool ownError = false;
    qint64 returnedAtMs = 0;
};

Outcome race(double seconds, FakeJob& job, std::stop_token caller = {})
{
    QElapsedTimer clock;
    clock.start();
    job.clock = &clock;
    Outcome outcome;
    try {
        outcome.value = waitForTask(withTimeout<TestTimeout>(
            seconds, [&job](std::stop_token stop) { return job.run(stop); }, caller));
    } catch (const TestTimeout&) {
        outcome.timedOut = true;
    } catch (const OwnError&) {
        outcome.ownError = true;
    }
    outcome.returnedAtMs = clock.elapsed();
    return outcome;
}

// A limit far longer than any run here: a race that waited it out would show.
constexpr double kLongLimit = 600.0;

TEST(TimeLimitTest, ValueBeforeTheLimitReturnsAtOnce)
{
    FakeJob job{.quick = true};
    const Outcome outcome = race(kLongLimit, job);
    EXPECT_EQ(outcome.value, 42);
    EXPECT_LT(outcome.returnedAtMs, 60'000); // the timer was stopped, not waited out
    EXPECT_FALSE(job.sawStop);
}

TEST(TimeLimitTest, OwnErrorBeforeTheLimitPassesUnchanged)
{
    FakeJob job{.quick = true, .fails = true};
    const Outcome outcome = race(kLongLimit, job);
    EXPECT_TRUE(outcome.ownError);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_LT(outcome.returnedAtMs, 60'000);
}

TEST(TimeLimitTest, ExpiredLimitStopsTheOperationAndWaitsForIt)
{
    FakeJob job;
    const Outcome outcome = race(0.1, job);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(job.sawStop);
    EXPECT_TRUE(job.ended);
    EXPECT_GE(outcome.returnedAtMs, job.endedAtMs);
    EXPECT_GE(outcome.returnedAtMs, 100); // never before the limit
}

TEST(TimeLimitTest, OperationIgnoringTheStopIsStillAwaited)
{
    FakeJob job{.cooperative = false, .runsOnAfterStop = 100ms};
    const Outcome outcome = race(0.05, job);
    EXPECT_TRUE(outcome.timedOut); // its late value is discarded
    EXPECT_TRUE(job.ended);
    EXPECT_GE(outcome.returnedAtMs, job.endedAtMs);
    EXPECT_GE(outcome.returnedAtMs, 150);
}

TEST(TimeLimitTest, FailureAfterTheLimitIsATimeout)
{
    FakeJob job{.cooperative = false, .fails = true, .runsOnAfterStop = 50ms};
    const Outcome outcome = race(0.05, job);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.ownError);
}

// A limit that has run out fails at once, however quickly the operation would have ended: it is
// never started (a 0 ms timer would race it, and an operation that never yields would win).
TEST(TimeLimitTest, ARunOutLimitNeverStartsTheOperation)
{
    for (const double seconds : {0.0, 4e-10}) {
        SCOPED_TRACE(seconds);
        int started = 0;
        const auto immediate = [&started](std::stop_token) -> QCoro::Task<int> {
            ++started;
            co_return 42;
        };
        EXPECT_THROW(waitForTask(withTimeout<TestTimeout>(seconds, immediate)), TestTimeout);
        EXPECT_EQ(started, 0);
        const auto immediateVoid = [&started](std::stop_token) -> QCoro::Task<void> {
            ++started;
            co_return;
        };
        EXPECT_THROW(waitForTask(withTimeout<TestTimeout>(seconds, immediateVoid)), TestTimeout);
        EXPECT_EQ(started, 0);
    }
}

// What an operation returns after the limit expired is dropped when the time-out is raised, not
// kept in the race until whoever holds it lets go (a late model would stay loaded).
TEST(TimeLimitTest, ALateValueIsDroppedWhenTheTimeOutIsRaised)
{
    std::weak_ptr<int> late;
    bool made = false;
    bool droppedAtTheTimeOut = false;
    const auto operation = [&](std::stop_token stop) -> QCoro::Task<std::shared_ptr<int>> {
        while (!stop.stop_requested())
            co_await QCoro::sleepFor(2ms);
        auto value = std::make_shared<int>(1);
        late = value;
        made = true;
        co_return value;
    };
    const auto awaiting = [&]() -> QCoro::Task<> {
        QCoro::Task<std::shared_ptr<int>> race = withTimeout<TestTimeout>(0.02, operation);
        try {
            co_await race;
        } catch (const TestTimeout&) {
            droppedAtTheTimeOut = made && late.expired();
        }
    };
    waitForTask(awaiting());
    EXPECT_TRUE(made);
    EXPECT_TRUE(droppedAtTheTimeOut);
}

TEST(TimeLimitTest, CallerStopReachesTheOperation)
{
    FakeJob job; // ends only when stopped
    std::stop_source caller;
    QTimer::singleShot(50, [&] { caller.request_stop(); });
    const Outcome outcome = race(kLongLimit, job, caller.get_token());
    EXPECT_TRUE(job.sawStop);
    EXPECT_EQ(outcome.value, 42); // the operation decides what a stop yields
    EXPECT_FALSE(outcome.timedOut);
}

TEST(TimeLimitTest, VoidOperationsAndInvalidLimits)
{
    bool ran = false;
    waitForTask(withTimeout<TestTimeout>(1.0, [&ran](std::stop_token) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        ran = true;
    }));
    EXPECT_TRUE(ran);
    EXPECT_THROW(waitForTask(withTimeout<TestTimeout>(0.02,
                                                      [](std::stop_token stop) -> QCoro::Task<void> {
                                                          while (!stop.stop_requested())
                                                              co_await QCoro::sleepFor(2ms);
                                                      })),
                 TestTimeout);
    auto noop = [](std::stop_token) -> QCoro::Task<int> { co_return 1; };
    EXPECT_THROW(waitForTask(withTimeout<TestTimeout>(-1.0, noop)), std::invalid_argument);
    EXPECT_THROW(waitForTask(withTimeout<TestTimeout>(std::nan(""), noop)), std::invalid_argument);
}

} // namespace
