#include "CalendarLayout.h"

#include <algorithm>
#include <limits>

namespace corvinta {

double effectiveDurationSeconds(const Meeting& meeting)
{
    return meeting.duration > minimumEffectiveSeconds ? meeting.duration : minimumEffectiveSeconds;
}

bool titleMatchesSearch(const QString& title, const QString& searchText)
{
    return searchText.isEmpty() || title.contains(searchText, Qt::CaseInsensitive);
}

QList<Meeting> meetingsOnDay(const QList<Meeting>& meetings, QDate day, const QString& searchText,
                             const UserCalendar& calendar)
{
    QList<Meeting> result;
    for (const Meeting& meeting : meetings) {
        if (calendar.dayOf(meeting.date) == day && titleMatchesSearch(meeting.title, searchText))
            result.append(meeting);
    }
    return result;
}

namespace {

// The layout works on the grid's own axis, the wall-clock time of the day, so that meetings an
// hour apart in the hour a change back from summer time repeats (drawn at the same height)
// overlap there and share the width.
qint64 startMs(const Meeting& meeting, const UserCalendar& calendar)
{
    return meeting.date.toTimeZone(calendar.timeZone).time().msecsSinceStartOfDay();
}

// The start plus the effective duration, held at the largest value instead of overflowing.
qint64 effectiveEndMs(const Meeting& meeting, const UserCalendar& calendar)
{
    constexpr qint64 farthest = std::numeric_limits<qint64>::max();
    const qint64 start = startMs(meeting, calendar);
    const double spanMs = effectiveDurationSeconds(meeting) * 1000.0;
    if (!(spanMs < double(farthest - start)))
        return farthest;
    return start + qint64(spanMs);
}

} // namespace

QList<MeetingLayoutInfo> computeLayout(const QList<Meeting>& meetings, QDate day, const QString& searchText,
                                       int maxColumns, const UserCalendar& calendar)
{
    const int cap = std::max(maxColumns, 1);
    QList<Meeting> sorted = meetingsOnDay(meetings, day, searchText, calendar);
    // By the start on the grid; the same wall-clock start twice (the repeated hour) in time order.
    std::stable_sort(sorted.begin(), sorted.end(), [&calendar](const Meeting& a, const Meeting& b) {
        const qint64 startA = startMs(a, calendar);
        const qint64 startB = startMs(b, calendar);
        return startA != startB ? startA < startB : a.date < b.date;
    });

    QList<MeetingLayoutInfo> result;
    result.reserve(sorted.size());
    qsizetype index = 0;
    while (index < sorted.size()) {
        // One cluster: every meeting that starts strictly before the running cluster end.
        qsizetype clusterEnd = index + 1;
        qint64 runningEnd = effectiveEndMs(sorted[index], calendar);
        while (clusterEnd < sorted.size() && startMs(sorted[clusterEnd], calendar) < runningEnd) {
            runningEnd = std::max(runningEnd, effectiveEndMs(sorted[clusterEnd], calendar));
            ++clusterEnd;
        }

        // Columns: each holds the effective end of its last placed meeting.
        QList<qint64> columnEnds;
        const qsizetype firstRecord = result.size();
        for (qsizetype i = index; i < clusterEnd; ++i) {
            const Meeting& meeting = sorted[i];
            if (columnEnds.size() < cap) {
                const qint64 start = startMs(meeting, calendar);
                qsizetype column = 0;
                while (column < columnEnds.size() && columnEnds[column] > start)
                    ++column;
                if (column == columnEnds.size())
                    columnEnds.append(effectiveEndMs(meeting, calendar));
                else
                    columnEnds[column] = effectiveEndMs(meeting, calendar);
                result.append({meeting, int(column), 0});
            } else {
                result.append({meeting, cap - 1, cap});
            }
        }
        const int opened = int(std::min<qsizetype>(cap, columnEnds.size()));
        for (qsizetype r = firstRecord; r < result.size(); ++r) {
            if (result[r].totalColumns == 0)
                result[r].totalColumns = opened;
        }
        index = clusterEnd;
    }
    return result;
}

double timeOffset(const QDateTime& moment, double hourHeight, const UserCalendar& calendar)
{
    const QTime time = moment.toTimeZone(calendar.timeZone).time();
    return hourHeight * (time.hour() + time.minute() / 60.0);
}

BlockGeometry blockGeometry(const MeetingLayoutInfo& info, double dayWidth, double hourHeight,
                            const UserCalendar& calendar)
{
    BlockGeometry geometry;
    const double columnWidth = dayWidth / std::max(info.totalColumns, 1);
    geometry.offeredWidth = columnWidth - 3.0;
    geometry.width = std::max(geometry.offeredWidth, 8.0);
    geometry.x = columnWidth * info.column + 1.0;
    geometry.y = timeOffset(info.meeting.date, hourHeight, calendar);
    const qint64 spanMs = effectiveEndMs(info.meeting, calendar) - startMs(info.meeting, calendar);
    const double spanHeight = hourHeight * double(spanMs) / 3'600'000.0;
    geometry.height = std::max(spanHeight, hourHeight * 0.25);
    geometry.showsDuration = spanHeight > 0.4 * hourHeight;
    return geometry;
}

} // namespace corvinta
