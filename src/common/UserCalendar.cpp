/*
 * Fills a calendar from the running system, finds week starts, and formats moments after moving
 * them into the calendar's own time zone.
 */
#include "UserCalendar.h"

namespace corvinta {

UserCalendar UserCalendar::system()
{
    UserCalendar calendar;
    calendar.now = [] { return QDateTime::currentDateTimeUtc(); };
    calendar.locale = QLocale();
    calendar.firstDayOfWeek = calendar.locale.firstDayOfWeek();
    calendar.timeZone = QTimeZone::systemTimeZone();
    return calendar;
}

QDateTime UserCalendar::startOfWeek(QDate day) const
{
    // Adding 7 keeps the remainder from going negative: with Sunday (7) as first weekday, a
    // Wednesday (3) gives (3 - 7 + 7) % 7 = 3 days back.
    const int back = (day.dayOfWeek() - int(firstDayOfWeek) + 7) % 7;
    return startOfDay(day.addDays(-back));
}

QString UserCalendar::longDate(const QDateTime& moment) const
{
    return locale.toString(moment.toTimeZone(timeZone).date(), QLocale::LongFormat);
}

QString UserCalendar::shortTime(const QDateTime& moment) const
{
    return locale.toString(moment.toTimeZone(timeZone).time(), QLocale::ShortFormat);
}

} // namespace corvinta
