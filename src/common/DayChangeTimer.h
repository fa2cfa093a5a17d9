#pragma once
// Tells when the calendar's day changes by its clock: at local midnight, also on the 23- and
// 25-hour days of a daylight-saving change, and after a suspend or a clock change.
//
//   DayChangeTimer* days = new DayChangeTimer(this);
//   days->setCalendar(calendar);   // connect(days, &DayChangeTimer::dayChanged, …)
//
// A QTimer counts monotonic time, which stands still while the machine sleeps and ignores a
// changed wall clock, so the timer never waits longer than `longestWaitMs` before it reads the
// clock again. Tests pass a clock they move; the timer follows it. Main thread only.
#include "UserCalendar.h"

#include <QDate>
#include <QObject>
#include <QTimer>

namespace corvinta {

class DayChangeTimer : public QObject
{
    Q_OBJECT
public:
    explicit DayChangeTimer(QObject* parent = nullptr, int longestWaitMs = 60'000);

    // Starts watching the calendar's clock from its current day.
    void setCalendar(const UserCalendar& calendar);
    QDate today() const { return m_today; }

    // Milliseconds from `now` to the start of the next day in the calendar's time zone (at
    // least 0).
    static qint64 msecsToNextDay(const QDateTime& now, const UserCalendar& calendar);

Q_SIGNALS:
    // The clock has reached another day than the one before (forward or back).
    void dayChanged();

private:
    void check();
    void arm();

    UserCalendar m_calendar;
    QDate m_today;
    QTimer m_timer;
    int m_longestWaitMs;
};

} // namespace corvinta
