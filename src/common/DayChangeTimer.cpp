/*
 * Keeps a single-shot timer running towards the calendar's next midnight in bounded waits. Each
 * expiry compares the clock's day with the stored one, signals a difference and arms the timer
 * again.
 */
#include "DayChangeTimer.h"

#include <algorithm>

namespace corvinta {

DayChangeTimer::DayChangeTimer(QObject* parent, int longestWaitMs)
    : QObject(parent), m_calendar(UserCalendar::system()), m_longestWaitMs(std::max(longestWaitMs, 1))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DayChangeTimer::check);
    m_today = m_calendar.dayOf(m_calendar.currentTime());
    arm();
}

void DayChangeTimer::setCalendar(const UserCalendar& calendar)
{
    m_calendar = calendar;
    // A new calendar resets the day without emitting dayChanged().
    m_today = m_calendar.dayOf(m_calendar.currentTime());
    arm();
}

qint64 DayChangeTimer::msecsToNextDay(const QDateTime& now, const UserCalendar& calendar)
{
    const QDate today = calendar.dayOf(now);
    return std::max<qint64>(now.msecsTo(calendar.startOfDay(today.addDays(1))), 0);
}

void DayChangeTimer::check()
{
    const QDate today = m_calendar.dayOf(m_calendar.currentTime());
    if (today != m_today) {
        // Stored before the signal, so a slot reading today() gets the new day.
        m_today = today;
        Q_EMIT dayChanged();
    }
    arm();
}

void DayChangeTimer::arm()
{
    // With the default limit, 90000 ms to go gives a wait of 60000 ms, then one of about 30001 ms.
    const qint64 untilNextDay = msecsToNextDay(m_calendar.currentTime(), m_calendar);
    // One millisecond past midnight, so the clock reads the new day when the timer fires.
    m_timer.start(int(std::min<qint64>(untilNextDay + 1, m_longestWaitMs)));
}

} // namespace corvinta
