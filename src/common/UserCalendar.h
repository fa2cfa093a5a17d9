#pragma once
// The clock, calendar and locale the assistant reads: "now", the first weekday of the user's
// calendar, the time zone in which days start and the locale that formats dates and folds case.
// Tests pass a fixed clock and a Monday-first calendar; the application uses system().
// A plain value; copies are safe on any thread (the clock function must be thread-safe).
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <functional>

namespace corvinta {

struct UserCalendar
{
    std::function<QDateTime()> now;
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;
    QTimeZone timeZone;
    QLocale locale;

    // The system clock, the system time zone and the user's locale with its first weekday.
    static UserCalendar system();

    QDateTime currentTime() const { return now ? now() : QDateTime::currentDateTimeUtc(); }
    // The calendar day of a moment in the calendar's time zone.
    QDate dayOf(const QDateTime& moment) const { return moment.toTimeZone(timeZone).date(); }
    QDateTime startOfDay(QDate day) const { return day.startOfDay(timeZone); }
    // Start of the week (first weekday, 00:00) that holds the given day.
    QDateTime startOfWeek(QDate day) const;
    QDateTime startOfMonth(QDate day) const { return startOfDay(QDate(day.year(), day.month(), 1)); }

    // "Monday, December 14, 2026" in US English: weekday, month, day and year in the locale.
    QString longDate(const QDateTime& moment) const;
    // "3:05 PM" in US English: hour and minute in the locale.
    QString shortTime(const QDateTime& moment) const;
};

} // namespace corvinta
