#include "RecordingClock.h"

namespace corvinta {

RecordingClock::RecordingClock(TimePoint start, TimeSource now) : m_start(start), m_now(std::move(now)) {}

void RecordingClock::setPaused(bool paused)
{
    const TimePoint now = m_now();
    std::lock_guard lock(m_mutex);
    if (paused && !m_pausedSince) {
        m_pausedSince = now;
    } else if (!paused && m_pausedSince) {
        m_pausedBefore += now - *m_pausedSince;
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
    std::lock_guard lock(m_mutex);
    const TimePoint at = m_pausedSince ? *m_pausedSince : m_now();
    return std::chrono::duration<double>(at - m_start - m_pausedBefore).count();
}

} // namespace corvinta
