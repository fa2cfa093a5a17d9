// The periods of the calendar views in a Sunday-first and a Monday-first locale: the week's
// days, the header texts, moving by a unit, the month grid, the year's cards and the hour axis.
#include "CalendarPeriods.h"

#include "CalendarTestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace corvinta;
using corvinta::test::fixedCalendar;

namespace {

// Selects one of two locales that differ in their first weekday. The range and header tables run
// each row once per value against its own expected column, with the same current moment, so a
// difference between the two runs comes from the locale alone. Stepping needs only one of them.
enum class Week { SundayFirst, MondayFirst };

QLocale localeOf(Week week)
{
    return week == Week::SundayFirst ? test::sundayFirst() : test::mondayFirst();
}

// Today is Wednesday 16 December 2026 in every case.
UserCalendar calendarFor(Week week)
{
    // The zone is named explicitly, so the current moment does not depend on the zone of the
    // machine running the tests.
    return fixedCalendar(QDateTime(QDate(2026, 12, 16), QTime(14, 35), QTimeZone("Europe/Berlin")),
                         localeOf(week));
}

// The other tables rely on this: the week rows take their first weekday from the calendar, so if
// this fails, their failures are only a consequence.
TEST(CalendarLocale, FirstWeekdayComesFromTheLocale)
{
    EXPECT_EQ(calendarFor(Week::SundayFirst).firstDayOfWeek, Qt::Sunday);
    EXPECT_EQ(calendarFor(Week::MondayFirst).firstDayOfWeek, Qt::Monday);
}

// The first and last day a view shows in one locale.
struct Span
{
    QDate first; // blank month cells aside
    QDate last;
};

// One selected date with the span expected in each locale. The day, month and year rows repeat the
// same span twice, because only the week depends on the first weekday.
struct RangeCase
{
    std::string name;
    const char* granularity;
    QDate selected;
    Span sundayFirst;
    Span mondayFirst;
    // The number of entries the view lists, which for the year is its twelve months and not its
    // days.
    int days;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The days a view covers: the day; the week from the locale's first weekday; the month grid's
// dated cells (always from Sunday); the year's twelve month cards.
std::pair<QDate, QDate> shownRange(const RangeCase& c, const UserCalendar& calendar, int* days)
{
    // Going through the text also tests the parser: "week" in lower case has to reach the Week
    // branch.
    switch (granularityFromText(QString::fromLatin1(c.granularity))) {
    case Granularity::Day:
        *days = 1;
        return {c.selected, c.selected};
    case Granularity::Week: {
        const QList<QDate> week = weekDates(c.selected, calendar.firstDayOfWeek);
        *days = int(week.size());
        return {week.first(), week.last()};
    }
    case Granularity::Month: {
        // Gets no locale or first weekday, so both runs must give the same dates.
        const MonthGrid grid = monthGrid(c.selected);
        // Collects only cells that hold a date. Blank cells return no value, and counting them
        // would give 37 or more for a month like August 2026 instead of 31.
        QList<QDate> dated;
        for (int i = 0; i < grid.cellCount(); ++i)
            if (auto d = grid.cellDate(i))
                dated.append(*d);
        *days = int(dated.size());
        return {dated.first(), dated.last()};
    }
    case Granularity::Year: {
        // Each card stands for the first of its month, so the last entry of 2026 is 1 December and
        // not the 31st.
        const QList<QDate> months = yearMonths(c.selected);
        *days = int(months.size());
        return {months.first(), months.last()};
    }
    }
    // Reached only by a value outside the four cases. It gives two null dates and leaves the
    // caller's count at 0, so the comparisons fail instead of reading something undefined.
    return {};
}

class ViewRanges : public ::testing::TestWithParam<RangeCase>
{
};

// Both locales are checked even when the first one fails, since the expectations are not fatal.
TEST_P(ViewRanges, CoverThePeriodOfTheSelectedDateInBothLocales)
{
    const RangeCase& c = GetParam();
    for (const Week week : {Week::SundayFirst, Week::MondayFirst}) {
        // Adds the locale to any failure message in this pass; the two passes run the same lines
        // and could not be told apart otherwise.
        SCOPED_TRACE(week == Week::SundayFirst ? "Sunday first" : "Monday first");
        const Span& expected = week == Week::SundayFirst ? c.sundayFirst : c.mondayFirst;
        int days = 0;
        const auto [first, last] = shownRange(c, calendarFor(week), &days);
        EXPECT_EQ(first, expected.first);
        EXPECT_EQ(last, expected.last);
        EXPECT_EQ(days, c.days);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewRanges,
    ::testing::Values(
        //        name                       view     selected        Sunday first                     Monday first                     days
        RangeCase{"Day",                     "Day",   {2026, 12, 16}, {{2026, 12, 16}, {2026, 12, 16}}, {{2026, 12, 16}, {2026, 12, 16}}, 1},
        RangeCase{"Week",                    "Week",  {2026, 12, 16}, {{2026, 12, 13}, {2026, 12, 19}}, {{2026, 12, 14}, {2026, 12, 20}}, 7},
        // A Sunday begins the week in one locale and ends it in the other.
        RangeCase{"WeekOfASunday",           "Week",  {2026, 12, 13}, {{2026, 12, 13}, {2026, 12, 19}}, {{2026, 12, 7},  {2026, 12, 13}}, 7},
        RangeCase{"WeekAcrossTheYear",       "Week",  {2027, 1, 1},   {{2026, 12, 27}, {2027, 1, 2}},   {{2026, 12, 28}, {2027, 1, 3}},   7},
        RangeCase{"LowerCaseWeekIsTheWeek",  "week",  {2026, 12, 16}, {{2026, 12, 13}, {2026, 12, 19}}, {{2026, 12, 14}, {2026, 12, 20}}, 7},
        RangeCase{"MonthOfFebruary",         "Month", {2026, 2, 14},  {{2026, 2, 1},   {2026, 2, 28}},  {{2026, 2, 1},   {2026, 2, 28}},  28},
        RangeCase{"MonthOnItsLastDay",       "Month", {2026, 8, 31},  {{2026, 8, 1},   {2026, 8, 31}},  {{2026, 8, 1},   {2026, 8, 31}},  31},
        RangeCase{"Year",                    "Year",  {2026, 12, 16}, {{2026, 1, 1},   {2026, 12, 1}},  {{2026, 1, 1},   {2026, 12, 1}},  12},
        RangeCase{"YearOfALeapDay",          "Year",  {2028, 2, 29},  {{2028, 1, 1},   {2028, 12, 1}},  {{2028, 1, 1},   {2028, 12, 1}},  12}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });
// clang-format on

// The header texts in one locale: the title, and the subtitle of the week that holds the
// selected date.
struct Header
{
    const char* title;
    // Checked in every row, whatever the view: the Year row for 5 August 2026, a Wednesday, still
    // expects the week of 2 to 8 August, or 3 to 9 August when Monday is first.
    const char* subtitle;
};

struct TitleCase
{
    std::string name;
    const char* granularity;
    QDate selected;
    Header sundayFirst; // English (United States)
    Header mondayFirst; // German
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderTexts : public ::testing::TestWithParam<TitleCase>
{
};

// Builds the title from the row's view and the subtitle from the week around the selected date,
// then compares both with the locale's own wording, including German abbreviations with their
// dots.
TEST_P(HeaderTexts, FollowTheLocale)
{
    const TitleCase& c = GetParam();
    for (const Week week : {Week::SundayFirst, Week::MondayFirst}) {
        SCOPED_TRACE(week == Week::SundayFirst ? "Sunday first" : "Monday first");
        const Header& expected = week == Week::SundayFirst ? c.sundayFirst : c.mondayFirst;
        const UserCalendar calendar = calendarFor(week);
        // At 10:00, while the calendar's current time is 14:35. The DayToday row thus requires
        // today to be recognised by its date and not by an equal moment.
        const QDateTime selected(c.selected, QTime(10, 0), calendar.timeZone);
        EXPECT_EQ(titleText(granularityFromText(QString::fromLatin1(c.granularity)), selected, calendar)
                      .toStdString(),
                  expected.title);
        // toStdString gives UTF-8, so the en dash in the expected text is compared by its bytes.
        EXPECT_EQ(weekSubtitle(weekDates(c.selected, calendar.firstDayOfWeek), calendar.locale).toStdString(),
                  expected.subtitle);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTexts,
    ::testing::Values(
        // Today's title leaves the day to the badge.
        TitleCase{"DayToday",  "Day",   {2026, 12, 16}, {"Wednesday, December",   "Dec 13 \u2013 Dec 19"}, {"Mittwoch, Dezember",       "Dez. 14 \u2013 Dez. 20"}},
        TitleCase{"DayOther",  "Day",   {2026, 12, 17}, {"Thursday, December 17", "Dec 13 \u2013 Dec 19"}, {"Donnerstag, 17. Dezember", "Dez. 14 \u2013 Dez. 20"}},
        // A week across two months is named after the selected date's month.
        TitleCase{"WeekAcrossMonthsInTheOldYear", "Week", {2026, 12, 31}, {"December 2026", "Dec 27 \u2013 Jan 2"}, {"Dezember 2026", "Dez. 28 \u2013 Jan. 3"}},
        TitleCase{"WeekAcrossMonthsInTheNewYear", "Week", {2027, 1, 1},   {"January 2027",  "Dec 27 \u2013 Jan 2"}, {"Januar 2027",   "Dez. 28 \u2013 Jan. 3"}},
        TitleCase{"Month",     "Month", {2026, 8, 5},   {"August 2026",           "Aug 2 \u2013 Aug 8"},   {"August 2026",              "Aug. 3 \u2013 Aug. 9"}},
        TitleCase{"Year",      "Year",  {2026, 8, 5},   {"2026",                  "Aug 2 \u2013 Aug 8"},   {"2026",                     "Aug. 3 \u2013 Aug. 9"}}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });
// clang-format on

TEST(ShortTime, HoursAndMinutesOnly)
{
    const struct
    {
        QLocale locale;
        const char* text;
    } rows[] = {{QLocale::c(), "14:35"}, {test::sundayFirst(), "2:35 PM"}, {test::mondayFirst(), "14:35"}};
    for (const auto& row : rows) {
        const UserCalendar calendar = fixedCalendar(QDateTime(), row.locale);
        // The 50 seconds must be dropped and not rounded: the expected text is 14:35, not 14:36.
        const QDateTime moment(QDate(2026, 12, 16), QTime(14, 35, 50), calendar.timeZone);
        EXPECT_EQ(shortTimeText(moment, calendar).toStdString(), row.text) << row.locale.name().toStdString();
    }
}

// Removing a field must leave no stray comma, dot or space behind, at the end or in the middle.
// Each letter in the second argument names one field to remove.
TEST(DatePattern, DropsFieldsWithTheirSeparators)
{
    EXPECT_EQ(datePatternWithout(QStringLiteral("dddd, MMMM d, yyyy"), QStringLiteral("y")),
              QStringLiteral("dddd, MMMM d"));
    // E removes the weekday name, although the pattern writes it as dddd, and d removes the day
    // number. Both commas go with them.
    EXPECT_EQ(datePatternWithout(QStringLiteral("dddd, MMMM d, yyyy"), QStringLiteral("Ed")),
              QStringLiteral("MMMM yyyy"));
    // The counterpart: d takes only the single "d." and must leave dddd alone, even though both
    // use the same letter. The result has the shape of today's German title, "Mittwoch, Dezember".
    EXPECT_EQ(datePatternWithout(QStringLiteral("dddd, d. MMMM yyyy"), QStringLiteral("yd")),
              QStringLiteral("dddd, MMMM"));
    EXPECT_EQ(datePatternWithout(QStringLiteral("d MMMM yyyy"), QStringLiteral("y")),
              QStringLiteral("d MMMM"));
}

struct StepCase
{
    std::string name;
    const char* granularity;
    QDate from;
    // Signed: a negative count steps back.
    int count;
    QDate to;
    // An afternoon time, well away from the clock changes in the small hours. Rows that test those
    // changes give both times themselves.
    QTime fromTime{15, 20};
    QTime toTime{15, 20}; // the kept time, unless the new day skips it
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class Stepping : public ::testing::TestWithParam<StepCase>
{
};

// Steps once from a wall-clock time in the calendar's zone and checks date and time separately, so
// a shift of an hour is not hidden by a correct date.
TEST_P(Stepping, MovesByOneUnitKeepingTheTime)
{
    const StepCase& c = GetParam();
    const UserCalendar calendar = calendarFor(Week::SundayFirst);
    const QDateTime from(c.from, c.fromTime, calendar.timeZone);
    // A row whose start is not a valid moment is stopped here, before its result could be blamed
    // on stepDate.
    ASSERT_TRUE(from.isValid());
    const QDateTime to =
        stepDate(from, granularityFromText(QString::fromLatin1(c.granularity)), c.count, calendar);
    ASSERT_TRUE(to.isValid());
    // Converted first, because only the moment matters and stepDate's result may be expressed in
    // another zone.
    EXPECT_EQ(to.toTimeZone(calendar.timeZone).date(), c.to);
    EXPECT_EQ(to.toTimeZone(calendar.timeZone).time(), c.toTime);
}

// An unknown text such as "Agenda" moves by seven days, from 16 to 9 December. Month and year
// steps clamp and do not spill over: 31 January plus a month is 28 February, not 3 March. The
// skipped hour is tested at its first minute, 02:00 to 03:00, and its last, 02:59 to 03:59. Once
// shifted, the time is kept: 03:30 on 29 March steps to 03:30 on the 30th, not back to 02:30.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stepping,
    ::testing::Values(
        StepCase{"DayBack", "Day", {2026, 3, 1}, -1, {2026, 2, 28}},
        StepCase{"WeekForward", "Week", {2026, 12, 30}, 1, {2027, 1, 6}},
        StepCase{"OtherTextStepsByWeeks", "Agenda", {2026, 12, 16}, -1, {2026, 12, 9}},
        StepCase{"MonthClampsToTheLastDay", "Month", {2026, 1, 31}, 1, {2026, 2, 28}},
        StepCase{"MonthBackClamps", "Month", {2026, 3, 31}, -1, {2026, 2, 28}},
        StepCase{"YearFromLeapDay", "Year", {2028, 2, 29}, 1, {2029, 2, 28}},
        // Across the change to summer time the wall-clock time stays.
        StepCase{"DayAcrossSummerTime", "Day", {2026, 3, 28}, 1, {2026, 3, 29}},
        // A kept time in the hour Berlin skips on 29 March 2026 moves on by that hour.
        StepCase{"DayIntoTheSkippedHour", "Day", {2026, 3, 28}, 1, {2026, 3, 29}, {2, 30}, {3, 30}},
        StepCase{"DayBackIntoTheSkippedHour", "Day", {2026, 3, 30}, -1, {2026, 3, 29}, {2, 0}, {3, 0}},
        StepCase{"WeekIntoTheSkippedHour", "Week", {2026, 3, 22}, 1, {2026, 3, 29}, {2, 59}, {3, 59}},
        StepCase{"YearIntoTheSkippedHour", "Year", {2025, 3, 29}, 1, {2026, 3, 29}, {2, 15}, {3, 15}},
        StepCase{"DayOutOfTheShiftedTime", "Day", {2026, 3, 29}, 1, {2026, 3, 30}, {3, 30}, {3, 30}},
        // The repeated hour of 25 October 2026 keeps the time.
        StepCase{"DayIntoTheRepeatedHour", "Day", {2026, 10, 24}, 1, {2026, 10, 25}, {2, 30}, {2, 30}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

struct MonthCase
{
    std::string name;
    QDate month;
    // Cells before the first of the month in a grid starting on Sunday, so 6 for a month that
    // begins on a Saturday.
    int blanks;
    int days;
    int rows;
    double totalHeight;
    double rowHeight;
};

void PrintTo(const MonthCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonthGrids : public ::testing::TestWithParam<MonthCase>
{
};

// Probes the cells on both sides of the month's first and last day, where an error by one would
// show.
TEST_P(MonthGrids, StartOnSundayInEveryLocale)
{
    const MonthCase& c = GetParam();
    const MonthGrid grid = monthGrid(c.month);
    EXPECT_EQ(grid.leadingBlanks, c.blanks);
    EXPECT_EQ(grid.days, c.days);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.cellCount(), c.rows * 7);
    // With no blanks this asks for cell -1, so cellDate must accept an index below the grid and
    // answer with no date.
    EXPECT_FALSE(grid.cellDate(c.blanks - 1).has_value());
    EXPECT_EQ(grid.cellDate(c.blanks), QDate(c.month.year(), c.month.month(), 1));
    EXPECT_EQ(grid.cellDate(c.blanks + c.days - 1), QDate(c.month.year(), c.month.month(), c.days));
    // In February 2026 this is cell 28 of a 28-cell grid, one past the end, which must also give
    // no date.
    EXPECT_FALSE(grid.cellDate(c.blanks + c.days).has_value());
    EXPECT_NEAR(monthRowHeight(c.totalHeight, grid.rows), c.rowHeight, 1e-9);
}

// Rows come from blanks plus days, rounded up to whole weeks: 6 + 31 = 37 needs 6 rows, 2 + 31 =
// 33 needs 5. Heights first lose 32 and are then divided: (670 - 32) / 5 = 127.6. At 400 the share
// would be about 61.3, so the minimum of 70 applies. The dates fall on different days of the
// month, because any of them must yield the whole month.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonthGrids,
    ::testing::Values(MonthCase{"FebruaryBeginsOnSunday", {2026, 2, 10}, 0, 28, 4, 670, 159.5},
                      MonthCase{"AugustBeginsOnSaturday", {2026, 8, 31}, 6, 31, 6, 670, (670.0 - 32) / 6},
                      MonthCase{"FiveRows", {2026, 12, 1}, 2, 31, 5, 670, 127.6},
                      MonthCase{"RowsNeverBelowSeventy", {2026, 8, 1}, 6, 31, 6, 400, 70}),
    [](const ::testing::TestParamInfo<MonthCase>& info) { return info.param.name; });

TEST(YearView, CardSizes)
{
    EXPECT_DOUBLE_EQ(yearCardHeight(710), 162.5);
    // A card of a six-row month shares 162.5 − 46 pt among its rows; tiny cards keep 10 pt.
    EXPECT_NEAR(miniMonthCellHeight(162.5, 6), 116.5 / 6, 1e-9);
    // Here (60 - 46) / 6 is only about 2.3, so the minimum takes over.
    EXPECT_DOUBLE_EQ(miniMonthCellHeight(60, 6), 10);
    // 1 March 2026 is a Sunday, so its card starts in the first cell.
    EXPECT_EQ(monthGrid(QDate(2026, 3, 1)).leadingBlanks, 0);
}

// Covers both twelves and the closing midnight. Hour 24 must read 12 AM like hour 0; a plain test
// for 12 or later would make it PM.
TEST(HourAxis, LabelsTwelveHourClock)
{
    const struct
    {
        int hour;
        int number;
        const char* suffix;
    } rows[] = {{0, 12, "AM"}, {1, 1, "AM"},   {11, 11, "AM"}, {12, 12, "PM"},
                {13, 1, "PM"}, {23, 11, "PM"}, {24, 12, "AM"}};
    for (const auto& row : rows) {
        // The hour is added to the message, since the rows share these two lines.
        EXPECT_EQ(hourLabelNumber(row.hour), row.number) << row.hour;
        EXPECT_EQ(hourLabelSuffix(row.hour).toStdString(), row.suffix) << row.hour;
    }
}

} // namespace
