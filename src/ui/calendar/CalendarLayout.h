#pragma once
// The overlap layout of one day's meetings on the time grid, and the geometry of their blocks.
// Pure functions of the meeting list, the search text and the shown day; nothing is cached.
//
//   QList<MeetingLayoutInfo> blocks = computeLayout(meetings, day, searchText, 12, calendar);
//   BlockGeometry g = blockGeometry(blocks.first(), dayWidth, 130, calendar);
//
// A meeting counts at least 15 minutes long (its effective duration) for overlaps and heights;
// only its start places it on a day, so a meeting past midnight shows on its start day alone.
// Overlaps are worked out on the grid's axis, the wall-clock time of the day: on the day a
// change back from summer time repeats an hour, two meetings in the two 02:30s are drawn at one
// height and so share the width. An end too far to count is held at the farthest one.
#include "Meeting.h"
#include "UserCalendar.h"

#include <QDate>
#include <QList>
#include <QString>

namespace corvinta {

struct MeetingLayoutInfo
{
    Meeting meeting;
    int column = 0;       // 0-based column inside the meeting's overlap cluster
    int totalColumns = 0; // columns that share the day column's width for the cluster

    QUuid id() const { return meeting.id; }
};

// The shortest a meeting counts on the grid: 15 minutes.
inline constexpr double minimumEffectiveSeconds = 900.0;

// `duration` when above 900 s, otherwise 900 s (zero and negative durations included).
double effectiveDurationSeconds(const Meeting& meeting);

// Case-insensitive containment of the text exactly as typed; an empty text matches every title.
bool titleMatchesSearch(const QString& title, const QString& searchText);

// The meetings whose start lies on `day` in the calendar's time zone, in list order, that
// match the search text.
QList<Meeting> meetingsOnDay(const QList<Meeting>& meetings, QDate day, const QString& searchText,
                             const UserCalendar& calendar);

// The day's meetings sorted by start (stable), grouped into clusters of overlapping effective
// spans and placed in at most `maxColumns` columns (values below 1 count as 1). Once a cluster
// has opened the cap's columns, its later meetings go to the last column over the others.
QList<MeetingLayoutInfo> computeLayout(const QList<Meeting>& meetings, QDate day, const QString& searchText,
                                       int maxColumns, const UserCalendar& calendar);

// Where one block sits inside its day column, in points from the column's top-left corner.
struct BlockGeometry
{
    double x = 0;
    double y = 0;
    double width = 0;           // never below 8
    double height = 0;          // never below a quarter hour
    double offeredWidth = 0;    // the column share minus the 3 pt gap, before the 8 pt floor
    bool showsDuration = false; // the block is tall enough for its duration line
};

// Points below midnight of the moment's hour and minute (seconds ignored) in the calendar.
double timeOffset(const QDateTime& moment, double hourHeight, const UserCalendar& calendar);

BlockGeometry blockGeometry(const MeetingLayoutInfo& info, double dayWidth, double hourHeight,
                            const UserCalendar& calendar);

} // namespace corvinta
