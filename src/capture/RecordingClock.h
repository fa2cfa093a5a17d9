#pragma once
// A recording's own time: seconds since its start with the pauses left out, the time base of
// its sound file and so of its transcript. The screenshots of a recording are stamped with it.
//
//   auto clock = std::make_shared<RecordingClock>(std::chrono::steady_clock::now());
//   clock->setPaused(true); … clock->setPaused(false);   // with the recorder's pause
//   double at = clock->seconds();                        // paused spans not counted
//
// During a pause it stands at the paused position; paused for good (at a recording's end), it
// stands at the end. Before its start it reads negative.
//
// Thread-safe: seconds() and isPaused() may be read from any thread while the owner pauses and
// resumes it on its own thread.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace corvinta {

class RecordingClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Where the clock reads the time; tests hand in one they move themselves.
    using TimeSource = std::function<TimePoint()>;

    explicit RecordingClock(TimePoint start, TimeSource now = &std::chrono::steady_clock::now);

    // Pausing twice (or resuming twice) changes nothing.
    void setPaused(bool paused);
    bool isPaused() const;
    double seconds() const;

private:
    const TimePoint m_start;
    const TimeSource m_now;
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::duration m_pausedBefore{}; // the pauses that have ended; guarded
    std::optional<TimePoint> m_pausedSince;               // the open pause; guarded
};

} // namespace corvinta
