#include "ModelSlot.h"

#include "Log.h"
#include "TestSupport.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <gtest/gtest.h>
#include <optional>

using namespace corvinta;
using corvinta::test::await;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Weights
{
    int number = 0;
};

struct Timeout : std::runtime_error
{
    Timeout() : std::runtime_error("timed out") {}
};

// What the files and the engine do, step by step, and what the load asked of them.
struct Script
{
    // Failures in the order of the calls; an empty entry succeeds.
    QStringList fetchFailures; // for the trusting fetch, then the check
    QStringList readFailures;
    bool readTimesOut = false;
    QString prepareFailure;
    // While set, the trusting fetch waits for it.
    std::optional<QFuture<void>> fetchGate;

    QList<bool> fetches; // checkPresentFiles of each fetch
    int reads = 0;
    int made = 0;
    QList<ModelLoadStage> stages;
    QList<std::exception_ptr> ends;
};

QCoro::Task<QStringList> scriptedFetch(std::shared_ptr<Script> script, bool check)
{
    script->fetches << check;
    const QString failure = script->fetchFailures.isEmpty() ? QString() : script->fetchFailures.takeFirst();
    if (!check && script->fetchGate) {
        const QFuture<void> gate = *script->fetchGate;
        co_await gate;
    }
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    co_return QStringList{QStringLiteral("/models/weights.gguf")};
}

QCoro::Task<std::shared_ptr<Weights>> scriptedRead(std::shared_ptr<Script> script)
{
    ++script->reads;
    const QString failure = script->readFailures.isEmpty() ? QString() : script->readFailures.takeFirst();
    if (script->readTimesOut)
        throw Timeout();
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    co_return std::make_shared<Weights>(Weights{++script->made});
}

QCoro::Task<void> scriptedPrepare(std::shared_ptr<Script> script)
{
    if (!script->prepareFailure.isEmpty())
        throw std::runtime_error(script->prepareFailure.toStdString());
    co_return;
}

ModelLoadSteps<Weights> stepsFor(const std::shared_ptr<Script>& script)
{
    ModelLoadSteps<Weights> steps;
    steps.fetch = [script](bool check, std::stop_token) { return scriptedFetch(script, check); };
    steps.read = [script](QStringList, std::stop_token) { return scriptedRead(script); };
    steps.prepare = [script](Weights&, std::stop_token) { return scriptedPrepare(script); };
    steps.mayBeDamaged = [](const std::exception_ptr& failure) { return !failureIs<Timeout>(failure); };
    steps.log = [](const QString& text) { logLine(u"Slot", text); };
    steps.onStage = [script](ModelLoadStage stage) { script->stages << stage; };
    steps.onEnd = [script](const std::exception_ptr& failure) { script->ends << failure; };
    return steps;
}

// The failure a task ended with, or empty.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

using Stage = ModelLoadStage;

} // namespace

// A present file that does not read is checked against the hub once and read again; what cannot
// be blamed on the file (an expired time limit, a failed transfer, a stop, a model whose first
// use fails) is not, and the failure that ends the load is the one the caller sees.
TEST(ModelSlotLoad, AFileThatDoesNotReadIsCheckedOnceAndReadAgain)
{
    struct Case
    {
        const char* name;
        QStringList fetchFailures;
        QStringList readFailures;
        bool readTimesOut;
        bool checksPresentFiles;
        bool stopped;
        QString prepareFailure;
        QList<bool> fetches;
        int reads;
        QList<Stage> stages;
        QString failure; // empty: the slot holds the model
        QString logged;  // a line the load logged, empty: none of the check's lines
    };
    const Case cases[] = {
        {"damaged, the hub fetches it again",
         {},
         {u"bad magic"_s},
         false,
         true,
         false,
         {},
         {false, true},
         2,
         {Stage::Fetching, Stage::Reading, Stage::Checking, Stage::ReadingAgain, Stage::Preparing},
         {},
         u"[Slot] The model file could not be loaded (bad magic); checking it against the hub"_s},
        {"damaged, the hub is out",
         {u""_s, u"hub out"_s},
         {u"bad magic"_s},
         false,
         true,
         false,
         {},
         {false, true},
         1,
         {Stage::Fetching, Stage::Reading, Stage::Checking},
         u"bad magic"_s,
         u"[Slot] The model file could not be checked: hub out"_s},
        {"still damaged after the check",
         {},
         {u"bad magic"_s, u"bad tensor"_s},
         false,
         true,
         false,
         {},
         {false, true},
         2,
         {Stage::Fetching, Stage::Reading, Stage::Checking, Stage::ReadingAgain},
         u"bad tensor"_s,
         {}},
        {"an expired time limit",
         {},
         {},
         true,
         true,
         false,
         {},
         {false},
         1,
         {Stage::Fetching, Stage::Reading},
         u"timed out"_s,
         {}},
        {"read checks its own files",
         {},
         {u"bad magic"_s},
         false,
         false,
         false,
         {},
         {false},
         1,
         {Stage::Fetching, Stage::Reading},
         u"bad magic"_s,
         {}},
        {"a stopped load",
         {},
         {u"stopped"_s},
         false,
         true,
         true,
         {},
         {false},
         1,
         {Stage::Fetching, Stage::Reading},
         u"stopped"_s,
         {}},
        {"a failed transfer",
         {u"no route"_s},
         {},
         false,
         true,
         false,
         {},
         {false},
         0,
         {Stage::Fetching},
         u"no route"_s,
         {}},
        {"a first use that fails",
         {},
         {},
         false,
         true,
         false,
         u"warm-up failed"_s,
         {false},
         1,
         {Stage::Fetching, Stage::Reading, Stage::Preparing},
         u"warm-up failed"_s,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<Script>();
        script->fetchFailures = c.fetchFailures;
        script->readFailures = c.readFailures;
        script->readTimesOut = c.readTimesOut;
        script->prepareFailure = c.prepareFailure;
        ModelLoadSteps<Weights> steps = stepsFor(script);
        steps.checksPresentFiles = c.checksPresentFiles;
        std::stop_source stop;
        if (c.stopped)
            stop.request_stop();
        ModelSlot<Weights> slot;
        test::LogCapture logs;
        EXPECT_EQ(failureOf(slot.acquire(steps, stop.get_token())), c.failure);
        EXPECT_EQ(slot.holds(), c.failure.isEmpty());
        EXPECT_FALSE(slot.isLoading());
        EXPECT_EQ(script->fetches, c.fetches);
        EXPECT_EQ(script->reads, c.reads);
        EXPECT_EQ(script->stages, c.stages);
        ASSERT_EQ(script->ends.size(), 1);
        EXPECT_EQ(script->ends.first() == nullptr, c.failure.isEmpty());
        if (!c.logged.isEmpty())
            EXPECT_TRUE(logs.contains(c.logged)) << logs.lines().join(u'\n').toStdString();
        else
            EXPECT_TRUE(logs.lines().filter(QStringLiteral("could not be checked")).isEmpty());
    }
}

// The same steps without a slot, as a runtime that checks its own files uses them.
TEST(ModelSlotLoad, ALoadWithoutASlotChecksTheFilesToo)
{
    auto script = std::make_shared<Script>();
    script->readFailures = {QStringLiteral("bad magic")};
    ModelLoadSteps<Weights> steps = stepsFor(script);
    const std::shared_ptr<Weights> model = await(loadCheckingFiles<Weights>(steps, {}));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->number, 1);
    EXPECT_EQ(script->fetches, (QList<bool>{false, true}));
    EXPECT_TRUE(script->ends.isEmpty()); // the end is a slot's hook
}

TEST(ModelSlot, ALoadAskedWhileOneRunsJoinsItAndAHeldModelNeedsNone)
{
    auto script = std::make_shared<Script>();
    QPromise<void> gate;
    gate.start();
    script->fetchGate = gate.future();
    ModelSlot<Weights> slot;
    int heldChanges = 0;
    slot.setOnHeldChanged([&] { ++heldChanges; });
    QCoro::Task<std::shared_ptr<Weights>> first = slot.acquire(stepsFor(script));
    QCoro::Task<std::shared_ptr<Weights>> second = slot.acquire(stepsFor(script));
    EXPECT_TRUE(slot.isLoading());
    gate.finish();
    const std::shared_ptr<Weights> a = await(std::move(first));
    const std::shared_ptr<Weights> b = await(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, slot.held());
    EXPECT_EQ(script->fetches, QList<bool>{false});
    EXPECT_EQ(script->reads, 1);
    EXPECT_EQ(script->ends.size(), 1); // the joiner's steps never ran
    EXPECT_EQ(heldChanges, 1);

    const std::shared_ptr<Weights> again = await(slot.acquire(stepsFor(script)));
    EXPECT_EQ(again, a);
    EXPECT_EQ(script->reads, 1);

    // Taken, the model is the taker's alone; the next asker loads another.
    std::shared_ptr<Weights> taken = slot.take();
    EXPECT_FALSE(slot.holds());
    EXPECT_EQ(taken.use_count(), 4); // a, b, again and taken
    const std::shared_ptr<Weights> next = await(slot.acquire(stepsFor(script)));
    EXPECT_EQ(next->number, 2);
    EXPECT_EQ(heldChanges, 3);
}

// The service that owns the slot goes while the load waits for the hub: the load calls none of
// its steps or hooks again and its caller and its waiter end with an error.
TEST(ModelSlot, ASlotThatGoesFailsItsLoadAndItsWaiters)
{
    auto script = std::make_shared<Script>();
    QPromise<void> gate;
    gate.start();
    script->fetchGate = gate.future();
    auto slot = std::make_unique<ModelSlot<Weights>>();
    QCoro::Task<std::shared_ptr<Weights>> owner = slot->acquire(stepsFor(script));
    QCoro::Task<std::shared_ptr<Weights>> waiter = slot->acquire(stepsFor(script));
    slot.reset();
    gate.finish();
    EXPECT_EQ(failureOf(std::move(owner)), QStringLiteral("The model's service was closed"));
    EXPECT_EQ(failureOf(std::move(waiter)), QStringLiteral("The model's service was closed"));
    EXPECT_EQ(script->reads, 0);
    EXPECT_EQ(script->stages, QList<Stage>{Stage::Fetching});
    EXPECT_TRUE(script->ends.isEmpty());
}

// The idle countdown drops the slot's hold; a holder elsewhere keeps the model until it lets go.
TEST(ModelSlot, TheIdleUnloadDropsOnlyTheSlotsHold)
{
    auto script = std::make_shared<Script>();
    ModelSlot<Weights> slot;
    std::optional<std::weak_ptr<Weights>> released;
    slot.setIdleTimeout(std::chrono::milliseconds(1), [&] { released = slot.unload(); });
    std::shared_ptr<Weights> answer = await(slot.acquire(stepsFor(script)));
    slot.restartIdleCountdown();
    ASSERT_TRUE(test::waitUntil([&] { return released.has_value(); }));
    EXPECT_FALSE(slot.holds());
    EXPECT_FALSE(released->expired());
    answer.reset();
    EXPECT_TRUE(released->expired());

    // A stopped countdown unloads nothing.
    answer = await(slot.acquire(stepsFor(script)));
    answer.reset();
    released.reset();
    slot.restartIdleCountdown();
    slot.stopIdleCountdown();
    bool later = false;
    QTimer::singleShot(20, [&] { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later; }));
    EXPECT_FALSE(released.has_value());
    EXPECT_TRUE(slot.holds());
    EXPECT_TRUE(slot.unload().expired());
}
