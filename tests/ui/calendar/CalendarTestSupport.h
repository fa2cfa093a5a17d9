#pragma once
// Calendars for the tests: a fixed clock in a fixed time zone, with a Sunday-first (US) or a
// Monday-first (German) locale, and meetings placed by local day and time.
#include "Meeting.h"
#include "MeetingBuilder.h"
#include "UserCalendar.h"

#include <QTimeZone>

namespace corvinta::test {

inline UserCalendar fixedCalendar(const QDateTime& now, const QLocale& locale)
{
    UserCalendar calendar;
    calendar.timeZone = QTimeZone("Europe/Berlin");
    calendar.locale = locale;
    calendar.firstDayOfWeek = locale.firstDayOfWeek();
    const QDateTime fixed = now;
    calendar.now = [fixed] { return fixed; };
    return calendar;
}

inline QLocale sundayFirst()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

inline QLocale mondayFirst()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// A local moment in the calendar's zone: day and "hh:mm" or "hh:mm:ss".
inline QDateTime localTime(const UserCalendar& calendar, QDate day, const char* time)
{
    QTime clock = QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss"));
    if (!clock.isValid())
        clock = QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm"));
    return QDateTime(day, clock, calendar.timeZone);
}

inline Meeting meetingAt(const QString& title, const QDateTime& start, double minutes)
{
    return MeetingBuilder().title(title).date(start).duration(minutes * 60.0).build();
}

} // namespace corvinta::test
