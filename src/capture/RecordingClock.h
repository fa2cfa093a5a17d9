#pragma once
// A recording's own time: seconds since its sound began with the pauses left out, the time base
// of its sound file and so of its transcript. The screenshots of a recording are stamped with it.
//
//   auto clock = std::make_shared<RecordingClock>(startCall, steadyNow, audio.soundOrigin());
//   clock->setPaused(true); … clock->setPaused(false);   // with the recorder's pause
//   double at = clock->seconds();                        // paused spans not counted
//
// Its zero is where the sound file begins: the capture time of the recording's first frame,
// which the origin source reports once a frame is written (a start takes a while before its
// sources deliver). Until then, or without a source, it counts from `start`. During a pause it
// stands at the paused position; paused for good (at a recording's end), it stands at the end.
// Before its zero it reads negative.
//
// Thread-safe: seconds() and isPaused() may be read from any thread while the owner pauses and
// resumes it on its own thread; the origin source is called from any of them.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvinta {

class RecordingClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Where the clock reads the time; tests hand in one they move themselves.
    using TimeSource = std::function<TimePoint()>;
    // Where the recording's sound begins; none until it is known.
    using OriginSource = std::function<std::optional<TimePoint>()>;

    explicit RecordingClock(TimePoint start, TimeSource now = &std::chrono::steady_clock::now,
                            OriginSource origin = {});

    // Pausing twice (or resuming twice) changes nothing.
    void setPaused(bool paused);
    bool isPaused() const;
    double seconds() const;

private:
    const TimePoint m_start;
    const TimeSource m_now;
    const OriginSource m_origin;
    mutable std::mutex m_mutex;
    mutable std::optional<TimePoint> m_knownOrigin;        // the last origin reported; guarded
    std::vector<std::pair<TimePoint, TimePoint>> m_pauses; // the pauses that have ended; guarded
    std::optional<TimePoint> m_pausedSince;                // the open pause; guarded
};

} // namespace corvinta
