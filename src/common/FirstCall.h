#pragma once
// A wait that the first of any number of calls of finish() ends, for a coroutine that waits on
// a signal that may come more than once. qCoro() on a signal would queue one call per emission
// into its awaiter, and a second emission before the first call arrives would call an awaiter
// that the first one's resumption had already destroyed.
//
//   const FirstCall call;
//   QObject context;
//   QObject::connect(sender, &Sender::changed, &context, call.finish());
//   QFuture<void> done = call.future();
//   co_await done;
//
// The callables finish() hands out may outlive the wait and be called from any thread.
#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>

namespace corvinta {

struct FirstCall
{
    FirstCall() { promise->start(); }
    std::function<void()> finish() const
    {
        return [p = promise] {
            if (!p->future().isFinished())
                p->finish();
        };
    }
    QFuture<void> future() const { return promise->future(); }

    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
};

} // namespace corvinta
