// The overlap layout and the block geometry of the day and week grids.
#include "CalendarLayout.h"

#include "CalendarTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace corvinta;
using corvinta::test::fixedCalendar;
using corvinta::test::localTime;
using corvinta::test::meetingAt;

namespace {

// The layout and geometry rows are both set on this day: booking offsets count from it,
// computeLayout is asked for it, and the fixed clock is set to noon on it. The daylight rows carry
// their own dates, because they need the days on which Berlin changes its clocks.
const QDate kDay(2026, 12, 16);

struct Booking
{
    const char* title;
    const char* start; // "hh:mm" on kDay
    // A double, so that a row can go far beyond an int: 1e15 minutes is 6e19 milliseconds, more
    // than a signed 64-bit count holds. Zero and negative values are legal input too.
    double minutes;
    int dayOffset = 0; // days after kDay
};

struct Placed
{
    const char* title;
    // Counted from zero, so it stays below totalColumns: column 1 of 2 is the second half of the
    // day's width.
    int column;
    // Shared by a whole cluster, not just by meetings that overlap directly. In
    // LongMeetingKeepsTheClusterOpen, X, Y and Z never meet one another, yet all three report 2
    // because Long spans them.
    int totalColumns;
};

struct LayoutCase
{
    // The lambda at the end of the table makes this the last part of the test's name, so
    // GoogleTest needs it to be unique in the table and made of letters, digits and underscores.
    std::string name;
    std::vector<Booking> meetings; // in the application state's order (newest first there)
    // An upper bound, not the number of columns drawn: with 12 allowed, two overlapping meetings
    // still split the width in halves.
    int maxColumns;
    const char* search;
    std::vector<Placed> expected; // in the layout's order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlapLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// Runs one row through computeLayout and compares titles, columns and order in one go. The block's
// position in points is left to BlockPlacement.
TEST_P(OverlapLayout, PlacesMeetingsInColumns)
{
    const LayoutCase& c = GetParam();
    const UserCalendar calendar = fixedCalendar(QDateTime(kDay, QTime(12, 0)), test::sundayFirst());
    // Filled in the row's own order and not sorted here. SameStartKeepsListOrder depends on that,
    // and the rows listed newest first show that the layout does its own sorting.
    QList<Meeting> meetings;
    // The offset moves the date before the clock time is applied, so "Yesterday" with -1 starts at
    // 23:30 on 15 December and runs into kDay without belonging to it.
    for (const Booking& booking : c.meetings)
        meetings.append(meetingAt(QString::fromUtf8(booking.title),
                                  localTime(calendar, kDay.addDays(booking.dayOffset), booking.start),
                                  booking.minutes));

    const QList<MeetingLayoutInfo> layout =
        computeLayout(meetings, kDay, QString::fromUtf8(c.search), c.maxColumns, calendar);

    // Flattened to text such as "C 1/2" (title, zero-based column, total), so that a mismatch
    // prints readable lists. The expected list below must use exactly the same format.
    std::vector<std::string> got;
    for (const MeetingLayoutInfo& info : layout)
        got.push_back(info.meeting.title.toStdString() + " " + std::to_string(info.column) + "/" +
                      std::to_string(info.totalColumns));
    std::vector<std::string> want;
    for (const Placed& p : c.expected)
        want.push_back(std::string(p.title) + " " + std::to_string(p.column) + "/" +
                       std::to_string(p.totalColumns));
    // Comparing whole vectors also catches a missing, extra or reordered block, which a loop over
    // the expected entries could miss.
    EXPECT_EQ(got, want);
}

// Two rows traced: in LongMeetingKeepsTheClusterOpen, Long holds column 0 from 09:00 to 12:00, X
// leaves column 1 at 10:00, and so Y at 10:30 and Z at 11:45 can reuse it. In WeekCapOfSix, M8 at
// 09:50 finds M1 to M6 all still running, the first ending at 10:00, so it lands in column 5 like
// M7.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapLayout,
    ::testing::Values(
        // B, C and D start before the running cluster end; C reuses B's column, D reuses A's.
        LayoutCase{"WorkedExample",
                   {{"D", "10:00", 60}, {"C", "09:50", 0}, {"B", "09:30", 15}, {"A", "09:00", 60}},
                   12,
                   "",
                   {{"A", 0, 2}, {"B", 1, 2}, {"C", 1, 2}, {"D", 0, 2}}},
        // The cap is reached: C goes to the last column although column 0 is free since 09:20.
        LayoutCase{"CapExample",
                   {{"A", "09:00", 20}, {"B", "09:05", 55}, {"C", "09:30", 10}},
                   2,
                   "",
                   {{"A", 0, 2}, {"B", 1, 2}, {"C", 1, 2}}},
        LayoutCase{"TouchingMeetingsTakeTheFullWidth",
                   {{"A", "09:00", 60}, {"B", "10:00", 30}},
                   12,
                   "",
                   {{"A", 0, 1}, {"B", 0, 1}}},
        // A zero-length meeting counts 15 minutes: one starting 10 minutes later overlaps it.
        LayoutCase{"ZeroDurationCountsFifteenMinutes",
                   {{"A", "09:00", 0}, {"B", "09:10", 5}},
                   12,
                   "",
                   {{"A", 0, 2}, {"B", 1, 2}}},
        LayoutCase{"ShortMeetingTouchesAtItsFifteenMinuteEnd",
                   {{"A", "09:00", 5}, {"B", "09:15", 5}},
                   12,
                   "",
                   {{"A", 0, 1}, {"B", 0, 1}}},
        LayoutCase{"NegativeDurationCountsFifteenMinutes",
                   {{"A", "09:00", -30}, {"B", "09:14", 30}},
                   12,
                   "",
                   {{"A", 0, 2}, {"B", 1, 2}}},
        LayoutCase{"SameStartKeepsListOrder",
                   {{"EarlierInList", "09:00", 30}, {"LaterInList", "09:00", 30}},
                   12,
                   "",
                   {{"EarlierInList", 0, 2}, {"LaterInList", 1, 2}}},
        // The week's cap of six: the seventh and eighth go to the last column over the sixth.
        LayoutCase{"WeekCapOfSix",
                   {{"M1", "09:00", 60},
                    {"M2", "09:01", 60},
                    {"M3", "09:02", 60},
                    {"M4", "09:03", 60},
                    {"M5", "09:04", 60},
                    {"M6", "09:05", 60},
                    {"M7", "09:06", 60},
                    {"M8", "09:50", 5}},
                   6,
                   "",
                   {{"M1", 0, 6},
                    {"M2", 1, 6},
                    {"M3", 2, 6},
                    {"M4", 3, 6},
                    {"M5", 4, 6},
                    {"M6", 5, 6},
                    {"M7", 5, 6},
                    {"M8", 5, 6}}},
        // A cluster's width counts only its own columns; the next cluster starts afresh.
        LayoutCase{"ClustersAreIndependent",
                   {{"A", "09:00", 60}, {"B", "09:30", 60}, {"C", "13:00", 30}},
                   12,
                   "",
                   {{"A", 0, 2}, {"B", 1, 2}, {"C", 0, 1}}},
        LayoutCase{"LongMeetingKeepsTheClusterOpen",
                   {{"Long", "09:00", 180}, {"X", "09:30", 30}, {"Y", "10:30", 30}, {"Z", "11:45", 30}},
                   12,
                   "",
                   {{"Long", 0, 2}, {"X", 1, 2}, {"Y", 1, 2}, {"Z", 1, 2}}},
        LayoutCase{"CapBelowOneCountsAsOne",
                   {{"A", "09:00", 60}, {"B", "09:30", 60}},
                   0,
                   "",
                   {{"A", 0, 1}, {"B", 0, 1}}},
        // Only the start counts: past midnight stays on the start day; the next day's is not shown.
        LayoutCase{"OnlyTheStartDayShowsAMeeting",
                   {{"Late", "23:30", 120}, {"Yesterday", "23:30", 120, -1}, {"Tomorrow", "00:10", 30, 1}},
                   12,
                   "",
                   {{"Late", 0, 1}}},
        LayoutCase{"SearchIgnoresCase",
                   {{"weekly sync", "09:00", 30}, {"Design review", "10:00", 30}},
                   12,
                   "SYNC",
                   {{"weekly sync", 0, 1}}},
        LayoutCase{"SearchIsNotTrimmed",
                   {{"Sync", "09:00", 30}, {"Sync up", "10:00", 30}},
                   12,
                   "Sync ",
                   {{"Sync up", 0, 1}}},
        // An end past the last representable moment is held there: a meeting during it shares the width.
        LayoutCase{"HugeDurationKeepsItsClusterOpen",
                   {{"Huge", "09:00", 1e15}, {"Inside", "10:00", 60}},
                   12,
                   "",
                   {{"Huge", 0, 2}, {"Inside", 1, 2}}},
        LayoutCase{"NoMatchNoBlocks", {{"Sync", "09:00", 30}}, 12, "retro", {}},
        LayoutCase{"EmptyDay", {{"Elsewhere", "09:00", 30, 2}}, 12, "", {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct GeometryCase
{
    std::string name;
    // May carry seconds, unlike the layout rows.
    const char* start;
    double minutes;
    int column;
    int totalColumns;
    double dayWidth;
    // Expected points, measured from the day column's left edge and from midnight. With 300 for
    // the day and three columns, a column is 100 wide; the second starts at 100 + 1 = 101 and is
    // 100 - 3 = 97 wide.
    double x, y, width, height;
    bool showsDuration;
    // Minutes and seconds, with no hours field: two hours read "120:00". It gives the real
    // duration, so a zero-length meeting says "0:00" although its block is a quarter hour high.
    const char* durationText;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockPlacement : public ::testing::TestWithParam<GeometryCase>
{
};

// Checks the geometry on its own: column and total come straight from the row, so a fault in the
// overlap layout cannot disturb these results.
TEST_P(BlockPlacement, SizesAndPlacesTheBlock)
{
    const GeometryCase& c = GetParam();
    const UserCalendar calendar = fixedCalendar(QDateTime(kDay, QTime(12, 0)), test::sundayFirst());
    const MeetingLayoutInfo info{
        meetingAt(QStringLiteral("M"), localTime(calendar, kDay, c.start), c.minutes), c.column,
        c.totalColumns};
    // 130 is the height of one hour, which is why a 09:00 start is expected at 9 * 130 = 1170.
    const BlockGeometry g = blockGeometry(info, c.dayWidth, 130.0, calendar);
    EXPECT_DOUBLE_EQ(g.x, c.x);
    // The vertical values come from fractions of an hour, such as 37 / 60, so they get a small
    // tolerance instead of the near-exact comparison used for x and width.
    EXPECT_NEAR(g.y, c.y, 1e-9);
    EXPECT_DOUBLE_EQ(g.width, c.width);
    EXPECT_NEAR(g.height, c.height, 1e-9);
    EXPECT_EQ(g.showsDuration, c.showsDuration);
    EXPECT_EQ(info.meeting.formattedDuration().toStdString(), c.durationText);
}

// The duration line appears between 24 minutes (52 high) and 25 minutes (about 54.2). In
// NarrowColumnsAreAtLeastEightWide a column is 60 / 6 = 10 wide, which would leave 7, so the width
// is raised to 8 while x stays 5 * 10 + 1 = 51. PastMidnightReachesBelowTheGrid starts at 3055 and
// ends at 3315, past the 3120 of a full day, and is not cut off.
INSTANTIATE_TEST_SUITE_P(Cases, BlockPlacement,
                         ::testing::Values(GeometryCase{"ZeroDurationIsAQuarterHour", "09:00", 0, 0, 1, 300,
                                                        1, 1170, 297, 32.5, false, "0:00"},
                                           GeometryCase{"TwentyFourMinutesHasNoDurationLine", "09:00", 24, 0,
                                                        1, 300, 1, 1170, 297, 52, false, "24:00"},
                                           GeometryCase{"TwentyFiveMinutesShowsTheDuration", "09:00", 25, 0,
                                                        1, 300, 1, 1170, 297, 130.0 * 25 / 60, true, "25:00"},
                                           GeometryCase{"SecondsOfTheStartAreIgnored", "14:37:50", 60, 0, 1,
                                                        300, 1, 130.0 * (14 + 37.0 / 60), 297, 130, true,
                                                        "60:00"},
                                           GeometryCase{"SecondColumnOfThree", "09:00", 60, 1, 3, 300, 101,
                                                        1170, 97, 130, true, "60:00"},
                                           GeometryCase{"NarrowColumnsAreAtLeastEightWide", "09:00", 60, 5, 6,
                                                        60, 51, 1170, 8, 130, true, "60:00"},
                                           GeometryCase{"PastMidnightReachesBelowTheGrid", "23:30", 120, 0, 1,
                                                        300, 1, 130 * 23.5, 297, 260, true, "120:00"}),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

// The days Berlin changes its clocks. Meetings are given as UTC instants, so both 02:30s of the
// repeated hour can be named; each is placed on the grid by its wall-clock time.
struct DaylightCase
{
    std::string name;
    // The day in Berlin that is laid out, and also the UTC date of the meetings whose time has no
    // leading minus.
    QDate day;
    struct At
    {
        const char* title;
        const char* utc; // "hh:mm" UTC on `day` (or the evening before, from "-")
        double minutes;
    };
    // Listed latest first, so the expected order cannot come from simply keeping the input order.
    std::vector<At> meetings;
    std::vector<Placed> expected;
    std::vector<double> hoursDown; // each placed block's top, in hours below midnight
};

void PrintTo(const DaylightCase& c, std::ostream* os)
{
    *os << c.name;
}

class DaylightSavingDays : public ::testing::TestWithParam<DaylightCase>
{
};

// Checks columns and heights together, since two blocks drawn at the same height must not cover
// each other, even when their real times are an hour apart.
TEST_P(DaylightSavingDays, BlocksAtOneHeightShareTheWidth)
{
    const DaylightCase& c = GetParam();
    const UserCalendar calendar = fixedCalendar(QDateTime(c.day, QTime(12, 0), Qt::UTC), test::sundayFirst());
    QList<Meeting> meetings;
    for (const DaylightCase::At& at : c.meetings) {
        QString time = QString::fromLatin1(at.utc);
        // "-22:50" for 29 March means 22:50 UTC on the 28th, which is 23:50 in Berlin, still the
        // day before. That meeting is therefore absent from the expected blocks.
        const QDate day = time.startsWith(u'-') ? c.day.addDays(-1) : c.day;
        // The marker has to go before parsing, because "hh:mm" does not accept it and the time
        // would come out invalid.
        time.remove(u'-');
        meetings.append(meetingAt(QString::fromLatin1(at.title),
                                  QDateTime(day, QTime::fromString(time, QStringLiteral("hh:mm")), Qt::UTC),
                                  at.minutes));
    }
    const QList<MeetingLayoutInfo> layout = computeLayout(meetings, c.day, QString(), 12, calendar);
    std::vector<std::string> got;
    std::vector<double> tops;
    for (const MeetingLayoutInfo& info : layout) {
        got.push_back(info.meeting.title.toStdString() + " " + std::to_string(info.column) + "/" +
                      std::to_string(info.totalColumns));
        // Dividing by the same 130 that is passed as the hour height turns the top back into hours
        // below midnight, so 2.5 stands for 02:30.
        tops.push_back(blockGeometry(info, 300, 130, calendar).y / 130.0);
    }
    std::vector<std::string> want;
    for (const Placed& p : c.expected)
        want.push_back(std::string(p.title) + " " + std::to_string(p.column) + "/" +
                       std::to_string(p.totalColumns));
    EXPECT_EQ(got, want);
    // Fatal on purpose: the loop below indexes hoursDown and want by the same i. A row must
    // therefore list as many hoursDown values as expected blocks.
    ASSERT_EQ(tops.size(), c.hoursDown.size());
    for (size_t i = 0; i < tops.size(); ++i)
        EXPECT_NEAR(tops[i], c.hoursDown[i], 1e-9) << want[i];
}

// In TwoMeetingsInTheRepeatedHour both blocks sit at 2.5 hours, and the earlier instant, 00:30
// UTC, comes first. In OverlapOnTheGridNotInTime, Early ends at 01:10 UTC, half an hour before
// Late starts, but it is drawn from 02:10 to 03:10 and Late from 02:40, so they share the width.
// AroundTheSkippedHour is the reverse: the two meetings overlap in real time but not on the grid.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaylightSavingDays,
    ::testing::Values(
        // 25 October 2026: 02:30 summer time is 00:30 UTC, 02:30 winter time 01:30 UTC.
        DaylightCase{"TwoMeetingsInTheRepeatedHour",
                     {2026, 10, 25},
                     {{"Winter time", "01:30", 30}, {"Summer time", "00:30", 30}},
                     {{"Summer time", 0, 2}, {"Winter time", 1, 2}},
                     {2.5, 2.5}},
        DaylightCase{"OverlapOnTheGridNotInTime",
                     {2026, 10, 25},
                     {{"Late", "01:40", 15}, {"Early", "00:10", 60}},
                     {{"Early", 0, 2}, {"Late", 1, 2}},
                     {2 + 10 / 60.0, 2 + 40 / 60.0}},
        DaylightCase{"AfterTheRepeatedHour",
                     {2026, 10, 25},
                     {{"Nine", "08:00", 30}, {"Early", "00:10", 30}},
                     {{"Early", 0, 1}, {"Nine", 0, 1}},
                     {2 + 10 / 60.0, 9}},
        // 29 March 2026: 01:30 winter time is 00:30 UTC, 03:00 summer time 01:00 UTC; an hour-long
        // meeting at 01:30 is drawn to 02:30 and does not reach a block at 03:00.
        DaylightCase{
            "AroundTheSkippedHour",
            {2026, 3, 29},
            {{"Three", "01:00", 30}, {"Half past one", "00:30", 60}, {"Before midnight", "-22:50", 30}},
            {{"Half past one", 0, 1}, {"Three", 0, 1}},
            {1.5, 3}}),
    [](const ::testing::TestParamInfo<DaylightCase>& info) { return info.param.name; });

} // namespace
