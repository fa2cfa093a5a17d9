#pragma once
// QCoro::waitFor() never returns when the task throws; these wait and hand the error back.
#include <exception>
#include <qcoro/qcorotask.h>

namespace corvinta::test {

struct TaskOutcome
{
    std::exception_ptr error;
};

inline QCoro::Task<TaskOutcome> catchingTask(QCoro::Task<void>& task)
{
    TaskOutcome outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Runs the event loop until the task ends; its error, or null.
inline std::exception_ptr waitForError(QCoro::Task<void>& task)
{
    return QCoro::waitFor(catchingTask(task)).error;
}
inline std::exception_ptr waitForError(QCoro::Task<void>&& task)
{
    return waitForError(task);
}

} // namespace corvinta::test
