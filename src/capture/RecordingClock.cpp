#include "RecordingClock.h"

#include <algorithm>

namespace corvinta {

RecordingClock::RecordingClock(TimePoint start, TimeSource now, OriginSource origin)
    : m_start(start), m_now(std::move(now)), m_origin(std::move(origin))
{
}

void RecordingClock::setPaused(bool paused)
{
    const TimePoint now = m_now();
    std::lock_guard lock(m_mutex);
    if (paused && !m_pausedSince) {
        m_pausedSince = now;
    } else if (!paused && m_pausedSince) {
        m_pauses.emplace_back(*m_pausedSince, now);
        m_pausedSince.reset();
    }
}

bool RecordingClock::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_pausedSince.has_value();
}

double RecordingClock::seconds() const
{
    // Asked outside the lock: the source reads the recorder's own state.
    const std::optional<TimePoint> origin = m_origin ? m_origin() : std::nullopt;
    const TimePoint now = m_now();
    std::lock_guard lock(m_mutex);
    // Once known, the origin stays, also after the recorder has let go of its recording.
    if (origin)
        m_knownOrigin = origin;
    const TimePoint zero = m_knownOrigin.value_or(m_start);
    const TimePoint at = m_pausedSince ? *m_pausedSince : now;
    // Only the paused time after the zero is left out: the file holds nothing from before it.
    std::chrono::steady_clock::duration paused{};
    for (const auto& [begin, end] : m_pauses) {
        const TimePoint from = std::max(begin, zero);
        const TimePoint to = std::min(end, at);
        if (to > from)
            paused += to - from;
    }
    return std::chrono::duration<double>(at - zero - paused).count();
}

} // namespace corvinta
