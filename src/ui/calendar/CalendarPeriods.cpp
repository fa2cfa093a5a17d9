/*
 * Date arithmetic and texts behind the calendar's day, week, month and year views. Moments are
 * converted to the calendar's time zone before a date or time is taken from them, and stepping
 * goes back through localMoment, which copes with hours a clock change skips. Titles are cut from
 * the locale's own long pattern by datePatternWithout. The remaining functions work out grid cells
 * and sizes; none of them keeps state.
 */
#include "CalendarPeriods.h"

#include <algorithm>

namespace corvinta {

Granularity granularityFromText(const QString& text)
{
    if (text == QLatin1String("Day"))
        return Granularity::Day;
    if (text == QLatin1String("Month"))
        return Granularity::Month;
    if (text == QLatin1String("Year"))
        return Granularity::Year;
    // Any other text, the empty one included, means the week.
    return Granularity::Week;
}

QList<QDate> weekDates(QDate day, Qt::DayOfWeek firstDay)
{
    QList<QDate> result;
    if (!day.isValid())
        return result;
    // Adding 7 keeps the remainder from going negative. For a Wednesday (3) in a week starting on
    // Sunday (7), (3 - 7 + 7) % 7 steps back 3 days; starting on Monday (1), it steps back 2.
    const QDate first = day.addDays(-((day.dayOfWeek() - int(firstDay) + 7) % 7));
    for (int i = 0; i < 7; ++i) {
        const QDate date = first.addDays(i);
        if (date.isValid())
            result.append(date);
    }
    return result;
}

QDateTime localMoment(QDate day, QTime time, const UserCalendar& calendar)
{
    if (!day.isValid())
        return {};
    const QDateTime moment(day, time.isValid() ? time : QTime(0, 0), calendar.timeZone);
    if (moment.isValid())
        return moment;
    // In a gap: read the wall-clock time with the offset in force before the change.
    const QDateTime asUtc(day, time.isValid() ? time : QTime(0, 0), Qt::UTC);
    // Say clocks jump from 02:00 to 03:00, from UTC+1 to UTC+2, and 02:30 is asked for. The offset
    // a day earlier is one hour, so 02:30 becomes 01:30 UTC, which the zone shows as 03:30.
    const int offsetBefore = calendar.timeZone.offsetFromUtc(asUtc.addDays(-1));
    const QDateTime moved = asUtc.addSecs(-offsetBefore).toTimeZone(calendar.timeZone);
    return moved.isValid() ? moved : day.startOfDay(calendar.timeZone);
}

QDateTime stepDate(const QDateTime& selected, Granularity granularity, int count,
                   const UserCalendar& calendar)
{
    const QDateTime local = selected.toTimeZone(calendar.timeZone);
    QDate date = local.date();
    switch (granularity) {
    case Granularity::Day:
        date = date.addDays(count);
        break;
    case Granularity::Week:
        // Widened before multiplying, so a large count cannot overflow an int.
        date = date.addDays(qint64(count) * 7);
        break;
    case Granularity::Month:
        // Qt shortens the day to fit the target month: January 31 plus one month is the last day
        // of February. Stepping back from there does not return to the 31st.
        date = date.addMonths(count);
        break;
    case Granularity::Year:
        date = date.addYears(count);
        break;
    }
    const QDateTime moved = localMoment(date, local.time(), calendar);
    // A step that leaves the range of valid dates keeps the selection.
    return moved.isValid() ? moved : selected;
}

// Removes fields from a date or time pattern together with the separators they leave behind. From
// "dddd, MMMM d, yyyy", dropping "y" gives "dddd, MMMM d", as the last separator finds no field
// after it. Dropping "Ed" gives "MMMM yyyy": the space after the month is held, and the comma
// after the dropped day is ignored.
QString datePatternWithout(const QString& pattern, const QString& droppedFields)
{
    // Split into fields (runs of one pattern letter) and literal separators between them.
    struct Piece
    {
        QString text;
        bool field;
    };
    QList<Piece> pieces;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype j = i + 1;
        if (c == QLatin1Char('\'')) {
            while (j < pattern.size() && pattern[j] != QLatin1Char('\''))
                ++j;
            // The quotes stay with the text, so its letters are not read as fields. When the
            // closing quote is missing, the minimum keeps the length inside the pattern.
            pieces.append({pattern.mid(i, std::min(j + 1, pattern.size()) - i), false});
            i = j + 1;
            continue;
        }
        if (c.isLetter()) {
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            pieces.append({pattern.mid(i, j - i), true});
        } else {
            while (j < pattern.size() && !pattern[j].isLetter() && pattern[j] != QLatin1Char('\''))
                ++j;
            pieces.append({pattern.mid(i, j - i), false});
        }
        i = j;
    }
    auto dropped = [&](const QString& field) {
        const QChar letter = field[0];
        // Qt writes both the day number (d, dd) and the weekday name (ddd, dddd) with the same
        // letter, so callers ask for the weekday as E.
        if (letter == QLatin1Char('d'))
            return droppedFields.contains(field.size() >= 3 ? QLatin1Char('E') : QLatin1Char('d'));
        return droppedFields.contains(letter == QLatin1Char('L') ? QLatin1Char('M') : letter);
    };
    // Keep fields; keep a separator only between two kept fields (the first separator wins).
    QString result;
    bool pendingSeparator = false;
    QString separator;
    for (const Piece& piece : pieces) {
        if (!piece.field) {
            if (!pendingSeparator && !result.isEmpty()) {
                separator = piece.text;
                pendingSeparator = true;
            }
            continue;
        }
        if (dropped(piece.text))
            continue;
        if (pendingSeparator && !result.isEmpty())
            result += separator;
        pendingSeparator = false;
        result += piece.text;
    }
    return result;
}

QString titleText(Granularity granularity, const QDateTime& selected, const UserCalendar& calendar)
{
    const QDate date = selected.toTimeZone(calendar.timeZone).date();
    const QString longPattern = calendar.locale.dateFormat(QLocale::LongFormat);
    switch (granularity) {
    case Granularity::Day: {
        const bool today = date == calendar.dayOf(calendar.currentTime());
        return calendar.locale.toString(
            date, datePatternWithout(longPattern, today ? QStringLiteral("yd") : QStringLiteral("y")));
    }
    case Granularity::Year:
        return calendar.locale.toString(date, QStringLiteral("yyyy"));
    case Granularity::Week:
    case Granularity::Month:
        break;
    }
    return calendar.locale.toString(date, datePatternWithout(longPattern, QStringLiteral("Ed")));
}

QString weekSubtitle(const QList<QDate>& week, const QLocale& locale)
{
    if (week.isEmpty())
        return {};
    // The order of month and day is fixed here; the locale supplies the month names.
    const QString format = QStringLiteral("MMM d");
    return locale.toString(week.first(), format) + QStringLiteral(" \u2013 ") +
           locale.toString(week.last(), format);
}

QString shortTimeText(const QDateTime& moment, const UserCalendar& calendar)
{
    const QString pattern =
        datePatternWithout(calendar.locale.timeFormat(QLocale::ShortFormat), QStringLiteral("s"));
    return calendar.locale.toString(moment.toTimeZone(calendar.timeZone).time(), pattern);
}

std::optional<QDate> MonthGrid::cellDate(int index) const
{
    // Cells before the first day give a negative offset and cells after the last one reach days;
    // both are blank.
    const int offset = index - leadingBlanks;
    if (offset < 0 || offset >= days)
        return std::nullopt;
    return firstDay.addDays(offset);
}

MonthGrid monthGrid(QDate day)
{
    MonthGrid grid;
    if (!day.isValid())
        return grid;
    grid.firstDay = QDate(day.year(), day.month(), 1);
    // The modulo turns Sunday into 0 blanks, so this grid starts its rows on Sunday whatever first
    // day weekDates is given.
    grid.leadingBlanks = grid.firstDay.dayOfWeek() % 7; // Qt numbers Sunday 7
    grid.days = grid.firstDay.daysInMonth();
    // Rounds up to whole weeks: 31 days starting on a Saturday give (6 + 31 + 6) / 7 = 6 rows, 28
    // days starting on a Sunday give 4.
    grid.rows = (grid.leadingBlanks + grid.days + 6) / 7;
    return grid;
}

double monthRowHeight(double totalHeight, int rows)
{
    // At a height of 632, 5 rows get 120 each. At 400, 6 rows would get about 61, so the floor of
    // 70 applies and the rows need more than the given height.
    return std::max((totalHeight - 32.0) / std::max(rows, 1), 70.0);
}

double miniMonthCellHeight(double cardHeight, int rows)
{
    return std::max((cardHeight - 46.0) / std::max(rows, 1), 10.0);
}

double yearCardHeight(double totalHeight)
{
    return (totalHeight - 60.0) * 0.25;
}

QList<QDate> yearMonths(QDate day)
{
    QList<QDate> months;
    for (int month = 1; month <= 12; ++month) {
        const QDate first(day.year(), month, 1);
        // An invalid day has year 0, which QDate does not accept, so the result is then empty.
        if (first.isValid())
            months.append(first);
    }
    return months;
}

int hourLabelNumber(int hour)
{
    // Both midnights of the day, 0 and 24, read 12; hour 13 reads 1.
    if (hour == 0 || hour == 24)
        return 12;
    return hour > 12 ? hour - 12 : hour;
}

QString hourLabelSuffix(int hour)
{
    // Hour 24 is the midnight that ends the day, so it is AM again.
    return hour >= 12 && hour <= 23 ? QStringLiteral("PM") : QStringLiteral("AM");
}

} // namespace corvinta
