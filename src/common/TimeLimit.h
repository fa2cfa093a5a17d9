#pragma once
// The time-limit race: an operation against a timer, the first to finish decides.
//
//   const auto write = [this, prompt](std::stop_token stop) { return generate(prompt, stop); };
//   QString text = co_await corvinta::withTimeout<MyTimeoutError>(120.0, write);
//
// The operation is any callable taking a std::stop_token and returning a QCoro::Task<T>. The
// race returns or raises only after both jobs have ended:
//   - operation first: its value is returned, or its error passed on unchanged; the timer is
//     stopped at once;
//   - timer first: stop is requested on the operation's token, the operation is awaited until
//     it ends (its outcome discarded, a value destroyed at once) and TimeoutError{} is raised.
// Cancellation is cooperative: the operation watches its token (llama.cpp and whisper.cpp abort
// callbacks, QNetworkReply::abort()). A stop requested on `callerStop` is passed on to the
// operation as well. The callable is kept alive in the race's frame until the race ends, so a
// coroutine lambda may use its captures throughout. The frame itself goes only after the
// awaiting coroutine has next suspended or ended (QCoro resumes the awaiter first): an operation
// borrows the model it runs on (a pointer or reference to what its caller owns), so that the
// caller's release of the model right after the race is not undone by a copy in here.
//
// Pass the operation as a named variable, not as a lambda written inside the co_await
// expression (CONTRIBUTING.md, "Coroutines").
//
// A limit that has run out (zero: less than a nanosecond) never starts the operation: the race
// raises TimeoutError{} at once, however quickly the operation would have ended. (A timer of
// 0 ms would race the operation, and an operation that ends without yielding would win.) Callers
// that scale a limit keep this: a limit given as zero stays zero (RunSpeed.h).
//
// Call it from a thread with a running Qt event loop (the timer lives there), normally the main
// thread. The limit is seconds, turned into whole nanoseconds by truncation; it must be finite
// and non-negative (std::invalid_argument otherwise).
#include <QCoroTask>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>

namespace corvinta {

// Whether a limit of `seconds` has run out: less than one whole nanosecond is left.
constexpr bool limitHasRunOut(double seconds)
{
    return seconds * 1'000'000'000.0 < 1.0;
}

namespace detail {
template <typename> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>>
{
    using type = T;
};
} // namespace detail

template <typename TimeoutError, typename Operation>
QCoro::Task<typename detail::TaskValue<std::invoke_result_t<Operation&, std::stop_token>>::type>
withTimeout(double seconds, Operation operation, std::stop_token callerStop = {})
{
    using T = typename detail::TaskValue<std::invoke_result_t<Operation&, std::stop_token>>::type;
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw std::invalid_argument("time limit must be finite and non-negative");

    if (limitHasRunOut(seconds))
        throw TimeoutError{};
    const auto limit = std::chrono::nanoseconds(static_cast<long long>(seconds * 1'000'000'000.0));
    // QTimer counts milliseconds: round up so the timer never fires before the limit.
    const auto limitMs = std::chrono::ceil<std::chrono::milliseconds>(limit);

    std::stop_source operationStop;
    std::stop_callback passOnCallerStop(callerStop, [&operationStop] { operationStop.request_stop(); });

    bool sleepFinishedFirst = false;
    bool operationFinished = false;
    QTimer sleep;
    sleep.setSingleShot(true);
    sleep.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sleep, &QTimer::timeout, [&] {
        if (operationFinished)
            return;
        sleepFinishedFirst = true;
        operationStop.request_stop();
    });
    sleep.start(limitMs);

    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await operation(operationStop.get_token());
        } catch (...) {
            error = std::current_exception();
        }
        operationFinished = true;
        sleep.stop();
        if (sleepFinishedFirst)
            throw TimeoutError{};
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await operation(operationStop.get_token()));
        } catch (...) {
            error = std::current_exception();
        }
        operationFinished = true;
        sleep.stop();
        if (sleepFinishedFirst) {
            value.reset(); // a late model goes now, not with this frame
            throw TimeoutError{};
        }
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*value);
    }
}

} // namespace corvinta
