#pragma once
// One model in memory and the one way to bring it there: fetch its files, read the weights and,
// when a file that is there does not read, have the hub check the files, fetch again what it
// does not confirm and read once more. Every service that loads a model keeps one slot per
// model it uses.
//
//   ModelSlot<LlamaModel> m_slot;                                     // a member of the service
//   std::shared_ptr<LlamaModel> model = co_await m_slot.acquire(steps, shutdown); // held, joined or loaded
//
// One load at a time: a caller that finds a load running waits for it and shares its outcome
// (the model the slot then holds, or the load's error). When the slot goes while its load waits
// on a step (its service is destroyed), the load calls none of its steps or hooks again and
// ends the load's own caller and every waiter with ModelSlotClosed.
//
// Holding: the slot holds the loaded model until take(), unload() or the idle unload; whoever
// takes it holds it alone. The load and its steps borrow the model, so the last release frees
// the weights. The idle unload (setIdleTimeout) drops the slot's hold once the countdown that
// restartIdleCountdown() starts runs out.
//
// Threads: a main-thread object. acquire() is called and resumes on the main thread, the steps
// are started there (they hand the heavy work to a pool) and the hooks run there, only while the
// slot exists.
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>

namespace corvinta {

// The steps of one load, in the order they start.
enum class ModelLoadStage {
    Fetching,     // the files, those already there trusted
    Reading,      // the weights
    Checking,     // the hub confirms the files that are there; it fetches again what it does not
    ReadingAgain, // the weights after the check
    Preparing,    // the loaded model's first use (a warm-up)
};

// The load's error for its waiters when the slot went before the load ended.
class ModelSlotClosed : public std::runtime_error
{
public:
    ModelSlotClosed() : std::runtime_error("The model's service was closed") {}
};

// A failure as a sentence: its what(), or "Unknown error".
QString describeModelFailure(const std::exception_ptr& failure);

// Whether the failure is an Error.
template <typename Error> bool failureIs(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// How one model is loaded. Each step is a callable that starts its work and returns the task;
// it may also throw at once. Time limits are the steps' own (a step races its work against
// one).
template <typename Model> struct ModelLoadSteps
{
    using Handle = std::shared_ptr<Model>;

    // Makes sure the files are there and returns them. checkPresentFiles: the hub is asked to
    // confirm the files already there and fetches again those it does not confirm; offline that
    // fails.
    std::function<QCoro::Task<QStringList>(bool checkPresentFiles, std::stop_token)> fetch;
    // Reads the weights of the files fetch() returned. The result may be null: no model.
    std::function<QCoro::Task<Handle>(QStringList files, std::stop_token)> read;
    // Optional: the loaded model's first use; its failure fails the load and fetches nothing.
    std::function<QCoro::Task<void>(Model&, std::stop_token)> prepare;
    // Optional: whether a failure of read() may come from a damaged file (false for an expired
    // time limit); none: every failure may. A stop requested on the load's token never does.
    std::function<bool(const std::exception_ptr&)> mayBeDamaged;
    // False: fetch(true) cannot check (read() checks the files itself); a failed read stands.
    bool checksPresentFiles = true;
    // Names the file in the log lines "The <fileName> could not be loaded (…); checking it
    // against the hub" and "The <fileName> could not be checked: …".
    QString fileName = QStringLiteral("model file");
    std::function<void(const QString&)> log;
    // Optional: each step as it starts.
    std::function<void(ModelLoadStage)> onStage;
    // Optional, slot loads only: the load's end (null: success, the slot then holds the model),
    // once, before its waiters resume.
    std::function<void(const std::exception_ptr&)> onEnd;
};

namespace detail {

inline bool ownerGone(const std::function<bool()>& gone)
{
    return gone && gone();
}

template <typename Model>
void enterStage(const ModelLoadSteps<Model>& steps, const std::function<bool()>& gone, ModelLoadStage stage)
{
    if (!ownerGone(gone) && steps.onStage)
        steps.onStage(stage);
}

template <typename Model> void logLoad(const ModelLoadSteps<Model>& steps, const QString& text)
{
    if (steps.log)
        steps.log(text);
}

// Each step runs inside a coroutine of its own, so that one that throws at once fails its task.
inline QCoro::Task<QStringList>
fetchStep(std::function<QCoro::Task<QStringList>(bool, std::stop_token)> fetch, bool check,
          std::stop_token stop)
{
    QCoro::Task<QStringList> fetching = fetch(check, stop);
    co_return co_await fetching;
}

template <typename Model>
QCoro::Task<std::shared_ptr<Model>>
readStep(std::function<QCoro::Task<std::shared_ptr<Model>>(QStringList, std::stop_token)> read,
         QStringList files, std::stop_token stop)
{
    QCoro::Task<std::shared_ptr<Model>> reading = read(std::move(files), stop);
    co_return co_await reading;
}

template <typename Model>
QCoro::Task<void> prepareStep(std::function<QCoro::Task<void>(Model&, std::stop_token)> prepare, Model* model,
                              std::stop_token stop)
{
    QCoro::Task<void> preparing = prepare(*model, stop);
    co_await preparing;
}

} // namespace detail

// One load without a slot: fetch, read and, when a present file does not read, the check and
// one more read (see ModelLoadSteps). ownerGone (optional) tells that whoever the steps belong
// to has gone: then no step or hook is called again and the load throws ModelSlotClosed.
// Throws the first step's failure that ends the load.
template <typename Model>
QCoro::Task<std::shared_ptr<Model>> loadCheckingFiles(ModelLoadSteps<Model> steps, std::stop_token stop,
                                                      std::function<bool()> ownerGone = {})
{
    // Locals at function scope and every awaited task named (CONTRIBUTING.md, "Coroutines").
    std::shared_ptr<Model> model;
    std::exception_ptr failure;
    QStringList files;
    detail::enterStage(steps, ownerGone, ModelLoadStage::Fetching);
    QCoro::Task<QStringList> fetching = detail::fetchStep(steps.fetch, false, stop);
    files = co_await fetching; // a failed transfer ends the load: there is no file to blame
    if (detail::ownerGone(ownerGone))
        throw ModelSlotClosed();
    detail::enterStage(steps, ownerGone, ModelLoadStage::Reading);
    QCoro::Task<std::shared_ptr<Model>> reading = detail::readStep<Model>(steps.read, files, stop);
    try {
        model = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (detail::ownerGone(ownerGone))
        throw ModelSlotClosed();
    // Offline the check fails and the first failure stands.
    if (failure && steps.checksPresentFiles && !stop.stop_requested() &&
        (!steps.mayBeDamaged || steps.mayBeDamaged(failure))) {
        detail::logLoad(steps, QStringLiteral("The ") + steps.fileName +
                                   QStringLiteral(" could not be loaded (") + describeModelFailure(failure) +
                                   QStringLiteral("); checking it against the hub"));
        detail::enterStage(steps, ownerGone, ModelLoadStage::Checking);
        std::exception_ptr checkFailure;
        QCoro::Task<QStringList> checking = detail::fetchStep(steps.fetch, true, stop);
        try {
            files = co_await checking;
        } catch (...) {
            checkFailure = std::current_exception();
        }
        if (detail::ownerGone(ownerGone))
            throw ModelSlotClosed();
        if (checkFailure) {
            detail::logLoad(steps, QStringLiteral("The ") + steps.fileName +
                                       QStringLiteral(" could not be checked: ") +
                                       describeModelFailure(checkFailure));
        } else {
            detail::enterStage(steps, ownerGone, ModelLoadStage::ReadingAgain);
            QCoro::Task<std::shared_ptr<Model>> again = detail::readStep<Model>(steps.read, files, stop);
            try {
                model = co_await again;
                failure = nullptr;
            } catch (...) {
                failure = std::current_exception();
            }
            if (detail::ownerGone(ownerGone))
                throw ModelSlotClosed();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (steps.prepare && model) {
        detail::enterStage(steps, ownerGone, ModelLoadStage::Preparing);
        QCoro::Task<void> preparing = detail::prepareStep<Model>(steps.prepare, model.get(), stop);
        try {
            co_await preparing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || detail::ownerGone(ownerGone)) {
            model.reset();
            if (!failure)
                throw ModelSlotClosed();
            std::rethrow_exception(failure);
        }
    }
    co_return std::move(model);
}

template <typename Model> class ModelSlot
{
public:
    using Handle = std::shared_ptr<Model>;

    ModelSlot() : m_state(std::make_shared<State>())
    {
        m_idleTimer.setSingleShot(true);
        QObject::connect(&m_idleTimer, &QTimer::timeout, [this] {
            if (m_onIdle)
                m_onIdle();
        });
    }
    ModelSlot(const ModelSlot&) = delete;
    ModelSlot& operator=(const ModelSlot&) = delete;

    const Handle& held() const { return m_state->held; }
    bool holds() const { return m_state->held != nullptr; }
    bool isLoading() const { return m_state->running != nullptr; }

    // Called whenever the model the slot holds changes (a load, take(), hold(), unload()).
    void setOnHeldChanged(std::function<void()> onHeldChanged)
    {
        m_state->onHeldChanged = std::move(onHeldChanged);
    }

    // The held model when there is one; else joins the running load or starts one with `steps`
    // (stopped by `stop`). Returns what the slot holds once the load ends: null when the load
    // gave no model, or when someone took it or unloaded it before this caller resumed. Throws
    // the load's failure, or ModelSlotClosed.
    QCoro::Task<Handle> acquire(ModelLoadSteps<Model> steps, std::stop_token stop = {})
    {
        return acquireFrom(m_state, std::move(steps), std::move(stop));
    }

    // Hands the held model over: the slot holds nothing afterwards.
    Handle take()
    {
        Handle model = std::move(m_state->held);
        m_state->held.reset();
        if (model)
            m_state->changed();
        return model;
    }
    // The slot holds `model` from now on (a run handing its model on to the next).
    void hold(Handle model)
    {
        if (m_state->held == model)
            return;
        m_state->held = std::move(model);
        m_state->changed();
    }
    // Drops the slot's hold and stops the idle countdown. Returns what was held: expired when
    // no one else held it (its memory is returned), else its last holder frees it.
    std::weak_ptr<Model> unload()
    {
        m_idleTimer.stop();
        const std::weak_ptr<Model> released = m_state->held;
        if (m_state->held) {
            m_state->held.reset();
            m_state->changed();
        }
        return released;
    }

    // After a countdown of `timeout` (started by restartIdleCountdown()) onIdle is called; it
    // normally unloads.
    void setIdleTimeout(std::chrono::milliseconds timeout, std::function<void()> onIdle)
    {
        m_idleTimer.setInterval(timeout);
        m_onIdle = std::move(onIdle);
    }
    void restartIdleCountdown() { m_idleTimer.start(); }
    void stopIdleCountdown() { m_idleTimer.stop(); }

private:
    struct Attempt
    {
        QFuture<void> finished;
        bool ended = false;
        std::exception_ptr error;
    };
    struct State
    {
        Handle held;
        std::shared_ptr<Attempt> running;
        std::function<void()> onHeldChanged;
        void changed() const
        {
            if (onHeldChanged)
                onHeldChanged();
        }
    };

    // What the slot holds now (null when the slot has gone), without keeping the slot alive.
    static Handle heldBy(const std::weak_ptr<State>& slot)
    {
        const std::shared_ptr<State> state = slot.lock();
        return state ? state->held : Handle();
    }
    static std::shared_ptr<Attempt> runningIn(const std::weak_ptr<State>& slot)
    {
        const std::shared_ptr<State> state = slot.lock();
        return state ? state->running : nullptr;
    }
    // The load's end while the slot exists: the slot holds its model (the load lets go of it
    // first, so that a hook that unloads frees it), the hooks run.
    static void endLoad(const std::weak_ptr<State>& slot, const ModelLoadSteps<Model>& steps, Handle model,
                        const std::exception_ptr& failure)
    {
        const std::shared_ptr<State> state = slot.lock();
        if (!state)
            return;
        state->running.reset();
        if (!failure && model != state->held) {
            state->held = std::move(model);
            state->changed();
        }
        model.reset();
        if (steps.onEnd)
            steps.onEnd(failure);
    }

    // Nothing of the slot is kept across a suspension: it may go meanwhile.
    static QCoro::Task<Handle> acquireFrom(std::weak_ptr<State> slot, ModelLoadSteps<Model> steps,
                                           std::stop_token stop)
    {
        if (slot.expired())
            throw ModelSlotClosed();
        if (Handle held = heldBy(slot))
            co_return held;
        if (std::shared_ptr<Attempt> running = runningIn(slot)) {
            const QFuture<void> finished = running->finished;
            co_await finished;
            const bool ended = running->ended;
            const std::exception_ptr error = running->error;
            running.reset();
            if (!ended || slot.expired())
                throw ModelSlotClosed();
            if (error)
                std::rethrow_exception(error);
            co_return heldBy(slot);
        }

        const auto attempt = std::make_shared<Attempt>();
        QPromise<void> finished;
        attempt->finished = finished.future();
        finished.start();
        slot.lock()->running = attempt;
        const std::function<bool()> gone = [slot] { return slot.expired(); };
        Handle model;
        std::exception_ptr failure;
        QCoro::Task<Handle> loading = loadCheckingFiles<Model>(steps, stop, gone);
        try {
            model = co_await loading;
        } catch (...) {
            failure = std::current_exception();
        }
        if (slot.expired() && !failure)
            failure = std::make_exception_ptr(ModelSlotClosed());
        endLoad(slot, steps, std::move(model), failure);
        model.reset();
        attempt->error = failure;
        attempt->ended = true;
        finished.finish();
        if (failure)
            std::rethrow_exception(failure);
        co_return heldBy(slot);
    }

    std::shared_ptr<State> m_state;
    QTimer m_idleTimer;
    std::function<void()> m_onIdle;
};

} // namespace corvinta
