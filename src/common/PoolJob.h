#pragma once
// One blocking job on a thread pool, awaited from a coroutine, that leaves nothing of itself on
// the pool once its end is reported:
//
//   QCoro::Task<QString> work = runOnPool([model, prompt] { return model->generate(prompt); });
//   const QString text = co_await work;
//
// What the job captured is destroyed on the worker as soon as the job returns, before its end is
// reported; its value is then moved to the awaiting coroutine and its exception rethrown there.
// So when the awaiting coroutine resumes, no pool thread, no stored callable and no future's
// result store holds a copy of anything the job had, and a model the job held is freed by the
// time its owner lets go of it. (QtConcurrent::run reports the result before the pool destroys
// the callable, and a QFuture's result store keeps a copy of the value while any future or
// watcher of it lives: both keep a captured model loaded after the caller has released it.)
// Every engine job goes through here.
//
// Rules:
//   - Write the job as a lambda in the call (an rvalue): a named job variable keeps its
//     captures in the caller's frame. Call it outside a co_await expression and await the
//     returned task by name (CONTRIBUTING.md, "Coroutines").
//   - The awaiting coroutine resumes on the thread that called runOnPool() (which needs a running
//     event loop), after everything the job posted to that thread before it returned.
//   - The job runs to its end whether or not it is awaited; `pool` must outlive it (a pool's
//     owner waits for it with QThreadPool::waitForDone()).
//   - Jobs run on engineJobPool() unless told otherwise: the application's state waits for that
//     pool before the services and models its jobs use go, and other work on Qt's global pool
//     (a copy from a slow source) does not hold that wait up.
#include <QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvinta {

// The pool of the engines' jobs (and of the other jobs started here): as many threads as
// cores, apart from Qt's global pool.
QThreadPool* engineJobPool();

namespace detail {

template <typename T> struct PoolJobOutcome
{
    std::optional<T> value;
};
template <> struct PoolJobOutcome<void>
{
};

template <typename Job, typename T> struct PoolJobState : PoolJobOutcome<T>
{
    explicit PoolJobState(Job&& job) : job(std::in_place, std::move(job)) {}
    std::optional<Job> job; // emptied on the worker when the job returns
    std::exception_ptr error;
    QPromise<void> ended; // no result: nothing of the job is stored with it
};

// `here` lives on the awaiting thread; holding it keeps the queued end from being dropped.
template <typename Job, typename T>
QCoro::Task<T> awaitPoolJob(std::shared_ptr<PoolJobState<Job, T>> state, QFuture<void> ended,
                            std::shared_ptr<QObject> here)
{
    co_await ended;
    here.reset();
    if (state->error)
        std::rethrow_exception(std::exchange(state->error, nullptr));
    if constexpr (!std::is_void_v<T>) {
        T value = std::move(*state->value);
        state->value.reset();
        co_return std::move(value);
    }
}

} // namespace detail

template <typename Job>
QCoro::Task<std::invoke_result_t<std::decay_t<Job>&>> runOnPool(Job&& job,
                                                                QThreadPool* pool = engineJobPool())
{
    static_assert(!std::is_lvalue_reference_v<Job>,
                  "write the job in the call: a named job keeps its captures in the caller");
    using Callable = std::decay_t<Job>;
    using T = std::invoke_result_t<Callable&>;
    using State = detail::PoolJobState<Callable, T>;
    auto state = std::make_shared<State>(std::move(job));
    state->ended.start();
    QFuture<void> ended = state->ended.future();
    // The end is reported on this thread, queued behind what the job posted here before it.
    std::shared_ptr<QObject> here(new QObject, [](QObject* object) { object->deleteLater(); });
    pool->start([state, here] {
        try {
            if constexpr (std::is_void_v<T>)
                std::invoke(*state->job);
            else
                state->value.emplace(std::invoke(*state->job));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->job.reset();
        QMetaObject::invokeMethod(
            here.get(), [state] { state->ended.finish(); }, Qt::QueuedConnection);
    });
    return detail::awaitPoolJob<Callable, T>(std::move(state), std::move(ended), std::move(here));
}

} // namespace corvinta
