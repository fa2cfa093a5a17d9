/*
 * Counts silent level checks in a row and emits reminderDue() when the count reaches the limit set
 * by start(). The timer is single-shot: a check made while recording arms the next one when its
 * work is done, so checks never pile up.
 */
#include "SilenceMonitor.h"

#include <cmath>

namespace corvinta {

SilenceMonitor::SilenceMonitor(std::function<bool()> isRecording, std::function<float()> level,
                               int checkIntervalMs, QObject* parent)
    : QObject(parent), m_isRecording(std::move(isRecording)), m_level(std::move(level))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(checkIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SilenceMonitor::check);
}

void SilenceMonitor::start(int minutes)
{
    m_fired = false;
    m_minutes = effectiveMinutes(minutes);
    m_ticks = m_minutes * 60;
    m_count = 0;
    m_timer.start();
}

void SilenceMonitor::stop()
{
    m_timer.stop();
    m_fired = false;
}

void SilenceMonitor::check()
{
    // Returning without rearming the timer ends the checks until start() is called again.
    if (!m_isRecording())
        return;
    const float level = m_level();
    if (level < kSilenceLevel) {
        ++m_count;
        if (m_count >= m_ticks && !m_fired) {
            m_fired = true;
            Q_EMIT reminderDue(m_minutes);
        }
    } else {
        // Sound, or a level that is not a number, starts the count again.
        m_count = 0;
    }
    m_timer.start();
}

} // namespace corvinta
