#pragma once
// The periods the calendar shows around the selected date: the granularity, the seven days of
// the week (from the locale's first weekday), moving by one unit, the header texts, the month
// grid and the year's month cards (both always Sunday-first), and the hour axis labels.
//
//   const QList<QDate> week = weekDates(selected.date(), calendar.firstDayOfWeek);
//   const QString title = titleText(Granularity::Week, selected, calendar);
#include "UserCalendar.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvinta {

enum class Granularity { Day, Week, Month, Year };

// Exact, case-sensitive: "Day", "Month", "Year"; every other text (also "week") is the week.
Granularity granularityFromText(const QString& text);

// The week that holds `day`, starting on `firstDay`, seven days in order.
QList<QDate> weekDates(QDate day, Qt::DayOfWeek firstDay);

// The moment a wall-clock time names on a day in the calendar's time zone. A time in the hour
// a change to summer time skips moves on by the length of the gap, as the clock on the wall
// does (02:30 on a Berlin spring-forward day is 03:30); in the repeated hour of a change back
// it is the later of the two. Invalid only for an invalid day.
QDateTime localMoment(QDate day, QTime time, const UserCalendar& calendar);

// The selected moment moved by `count` units of the granularity in the calendar's time zone,
// the time of day kept (see localMoment for a kept time the new day skips); months and years
// clamp to the month's last day (31 Jan + 1 month is the last day of February). A date outside
// the calendar's range leaves the moment unchanged.
QDateTime stepDate(const QDateTime& selected, Granularity granularity, int count,
                   const UserCalendar& calendar);

// The locale's long date pattern without the fields not wanted ('y' year, 'd' day of month,
// 'M' month, 'E'/'dddd' weekday), the separators around them tidied:
// "dddd, MMMM d, yyyy" without the year is "dddd, MMMM d".
QString datePatternWithout(const QString& pattern, const QString& droppedFields);

// The header title: Day shows weekday, month and day (without the day when the date is today,
// which the badge shows), Year the year, the other granularities month and year.
QString titleText(Granularity granularity, const QDateTime& selected, const UserCalendar& calendar);
// "Dec 13 – Dec 19" from the first and last day of the week; empty for an empty week.
QString weekSubtitle(const QList<QDate>& week, const QLocale& locale);

// Hours and minutes in the locale's short time format, without seconds even where that
// format has them ("2:35 PM", "14:35").
QString shortTimeText(const QDateTime& moment, const UserCalendar& calendar);

// The month grid of the month holding `day`, weeks from Sunday.
struct MonthGrid
{
    QDate firstDay;
    int leadingBlanks = 0; // 0 for a month that begins on Sunday, 6 for Saturday
    int days = 0;
    int rows = 0;

    int cellCount() const { return rows * 7; }
    // The date of cell i (from 0), absent for a blank cell.
    std::optional<QDate> cellDate(int index) const;
};
MonthGrid monthGrid(QDate day);

// Month rows share the height below the 32 pt heading row, never less than 70 pt each.
double monthRowHeight(double totalHeight, int rows);
// A month card's day cells share its height below 46 pt of texts, never less than 10 pt each.
double miniMonthCellHeight(double cardHeight, int rows);
// Four rows of cards fill the year view's height less 60 pt.
double yearCardHeight(double totalHeight);

// The first days of the twelve months of the year of `day`.
QList<QDate> yearMonths(QDate day);

// The hour axis: 12 for midnight (0 and 24) and noon, afternoon hours less 12; "PM" for 12 to 23.
int hourLabelNumber(int hour);
QString hourLabelSuffix(int hour);

} // namespace corvinta
