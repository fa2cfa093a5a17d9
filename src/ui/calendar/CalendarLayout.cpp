#include "CalendarLayout.h"

#include <algorithm>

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

// Milliseconds since the epoch: exact comparisons of starts and effective ends.
qint64 startMs(const Meeting& meeting)
{
    return meeting.date.toMSecsSinceEpoch();
}

qint64 effectiveEndMs(const Meeting& meeting)
{
    return startMs(meeting) + qint64(effectiveDurationSeconds(meeting) * 1000.0);
}

} // namespace

QList<MeetingLayoutInfo> computeLayout(const QList<Meeting>& meetings, QDate day, const QString& searchText,
                                       int maxColumns, const UserCalendar& calendar)
{
    const int cap = std::max(maxColumns, 1);
    QList<Meeting> sorted = meetingsOnDay(meetings, day, searchText, calendar);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Meeting& a, const Meeting& b) { return startMs(a) < startMs(b); });

    QList<MeetingLayoutInfo> result;
    result.reserve(sorted.size());
    qsizetype index = 0;
    while (index < sorted.size()) {
        // One cluster: every meeting that starts strictly before the running cluster end.
        qsizetype clusterEnd = index + 1;
        qint64 runningEnd = effectiveEndMs(sorted[index]);
        while (clusterEnd < sorted.size() && startMs(sorted[clusterEnd]) < runningEnd) {
            runningEnd = std::max(runningEnd, effectiveEndMs(sorted[clusterEnd]));
            ++clusterEnd;
        }

        // Columns: each holds the effective end of its last placed meeting.
        QList<qint64> columnEnds;
        const qsizetype firstRecord = result.size();
        for (qsizetype i = index; i < clusterEnd; ++i) {
            const Meeting& meeting = sorted[i];
            if (columnEnds.size() < cap) {
                const qint64 start = startMs(meeting);
                qsizetype column = 0;
                while (column < columnEnds.size() && columnEnds[column] > start)
                    ++column;
                if (column == columnEnds.size())
                    columnEnds.append(effectiveEndMs(meeting));
                else
                    columnEnds[column] = effectiveEndMs(meeting);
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
    const double spanHeight = hourHeight * effectiveDurationSeconds(info.meeting) / 3600.0;
    geometry.height = std::max(spanHeight, hourHeight * 0.25);
    geometry.showsDuration = spanHeight > 0.4 * hourHeight;
    return geometry;
}

} // namespace corvinta
