// The calendar screen's view models over a real application state: the grids' blocks, the
// month cells with chips and the more count, the day popover, the header and the hand-over of
// a meeting another screen asked to open.
#include "CalendarScreenModel.h"

#include "CalendarTestSupport.h"
#include "DayLayoutModel.h"
#include "DayMeetingsModel.h"
#include "MonthGridModel.h"
#include "Navigation.h"
#include "QuickTestApp.h"
#include "WeekDaysModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;
using corvinta::test::fixedCalendar;
using corvinta::test::localTime;
using corvinta::test::meetingAt;

namespace {

// A Wednesday. Expected texts rest on it: the Monday-first week 14 to 20, the badge "16" and
// "Mittwoch, Dezember" all change if this date does.
const QDate kToday(2026, 12, 16);

class CalendarScreenModelTest : public ::testing::Test
{
protected:
    // Tests call this first, since m_state is null until then. The selected date is set before the
    // state reaches the screen, so the screen starts out on kToday rather than on whatever date a
    // new state holds.
    void start(const QList<Meeting>& meetings, const QLocale& locale = test::sundayFirst())
    {
        m_calendar = fixedCalendar(QDateTime(kToday, QTime(14, 35), QTimeZone("Europe/Berlin")), locale);
        m_state = m_app.makeAppState(meetings);
        m_state->navigation()->setSelectedDate(QDateTime(kToday, QTime(14, 35), m_calendar.timeZone));
        m_screen.setCalendar(m_calendar);
        m_screen.setAppState(m_state);
    }
    // Builds its own calendar because tests call this for the arguments of start(), when
    // m_calendar is not filled yet. The empty clock does no harm: localTime() reads just the time
    // zone.
    Meeting at(const char* title, QDate day, const char* time, double minutes)
    {
        const UserCalendar calendar = fixedCalendar(QDateTime(), test::sundayFirst());
        return meetingAt(QString::fromUtf8(title), localTime(calendar, day, time), minutes);
    }
    // Reads one role from top to bottom as text, so numbers are compared as strings such as "151".
    static QStringList column(const QAbstractItemModel& model, const QByteArray& role)
    {
        // key() gives 0, the display role, for a name the model lacks, so a misspelt role shows up
        // as wrong values and not as an error.
        const int r = model.roleNames().key(role);
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(model.data(model.index(row, 0), r).toString());
        return values;
    }

    UserCalendar m_calendar;
    QuickTestApp m_app;
    // Comes from m_app and is not deleted here. m_app is declared before m_screen, so the screen
    // is destroyed while the application object still exists.
    AppState* m_state = nullptr;
    CalendarScreenModel m_screen;
};

TEST_F(CalendarScreenModelTest, DayColumnFollowsMeetingsAndSearch)
{
    // Passed in reverse order of start and with a meeting on the next day, so both the sorting and
    // the day filter have something to do.
    start({at("Design review", kToday, "13:25", 30), at("Weekly sync", kToday, "13:00", 60),
           at("Other day", kToday.addDays(1), "13:00", 60)});
    DayLayoutModel day;
    // Checks the model's signals and indexes at each change from here on; the Fatal mode ends the
    // run at the first inconsistency.
    QAbstractItemModelTester tester(&day, QAbstractItemModelTester::FailureReportingMode::Fatal);
    day.setScreen(&m_screen);
    day.setMaxColumns(12);
    day.setDayWidth(300);
    day.setJulianDay(int(kToday.toJulianDay()));

    EXPECT_EQ(column(day, "title"),
              (QStringList{QStringLiteral("Weekly sync"), QStringLiteral("Design review")}));
    // 13:25 to 13:55 lies inside 13:00 to 14:00, so the two blocks share the width: 300 / 2 = 150
    // per column. The blocks begin one unit inside their columns, at 0 + 1 and 150 + 1.
    EXPECT_EQ(column(day, "blockX"), (QStringList{QStringLiteral("1"), QStringLiteral("151")}));
    const int yRole = day.roleNames().key("blockY");
    // An hour is 130 units high, counted from midnight: 13:00 lies at 1690 and 13:25 about 54.2
    // units lower.
    EXPECT_DOUBLE_EQ(day.data(day.index(0), yRole).toDouble(), 130.0 * 13);
    EXPECT_DOUBLE_EQ(day.data(day.index(1), yRole).toDouble(), 130.0 * (13 + 25 / 60.0));

    // Upper case against "Design review" shows that the search ignores case.
    m_screen.setSearchText(QStringLiteral("REVIEW"));
    EXPECT_EQ(column(day, "title"), QStringList{QStringLiteral("Design review")});
    // The columns are worked out from the meetings that match: with "Weekly sync" filtered out
    // nothing overlaps any more, and the block gets the full width.
    EXPECT_EQ(column(day, "totalColumns"), QStringList{QStringLiteral("1")});

    // A deleted meeting leaves the grid.
    m_screen.setSearchText(QString());
    // With the search cleared, the first row is "Weekly sync" again. Its deletion leaves "Design
    // review"; the next day's meeting was not part of this count.
    m_screen.deleteMeeting(column(day, "meetingId").first());
    EXPECT_EQ(day.count(), 1);
}

TEST_F(CalendarScreenModelTest, MonthCellsShowTwoChipsAndCountTheRest)
{
    QList<Meeting> meetings;
    // The application state keeps them newest first: "Five 5" (09:05) leads its day.
    for (int i = 1; i <= 5; ++i)
        meetings.append(at(qPrintable(QStringLiteral("Five %1").arg(i)), QDate(2026, 12, 9),
                           qPrintable(QStringLiteral("09:0%1").arg(i)), 30));
    meetings.append(at("Three a", QDate(2026, 12, 10), "11:00", 30));
    meetings.append(at("Three b", QDate(2026, 12, 10), "10:00", 30));
    // The sole title with "sync" in it, and the earliest of its day: it is hidden behind the more
    // count until the search brings it up as a chip.
    meetings.append(at("Three c sync", QDate(2026, 12, 10), "09:00", 30));
    meetings.append(at("Two a", QDate(2026, 12, 11), "09:00", 30));
    meetings.append(at("Two b", QDate(2026, 12, 11), "08:00", 30));
    // A Monday, the day just before December 1 and so the place of the second blank cell, which
    // must still report no date.
    meetings.append(at("November", QDate(2026, 11, 30), "09:00", 30));
    start(meetings);
    MonthGridModel month;
    QAbstractItemModelTester tester(&month, QAbstractItemModelTester::FailureReportingMode::Fatal);
    month.setScreen(&m_screen);

    // December 2026 begins on a Tuesday: two blanks, 31 days, five rows.
    ASSERT_EQ(month.rowCount(), 35);
    EXPECT_EQ(month.rows(), 5);
    // Row of a day in this grid: two blanks come first, so day 1 is row 2 and day 16 is row 17.
    // The offset fits just December 2026 in a Sunday-first week.
    auto cell = [&](int day, const QByteArray& role) {
        return month.data(month.index(2 + day - 1), month.roleNames().key(role));
    };
    EXPECT_FALSE(month.data(month.index(1), month.roleNames().key("hasDate")).toBool());
    EXPECT_EQ(cell(1, "dayNumber").toInt(), 1);
    EXPECT_TRUE(cell(16, "isToday").toBool());
    EXPECT_FALSE(cell(15, "isToday").toBool());

    struct Row
    {
        int day;
        QStringList chips;
        int more;
    };
    // At most two chips, and the rest is counted: five meetings give 5 - 2 = 3, three give 1. Two
    // or none leave a count of 0.
    const Row all[] = {
        {9, {QStringLiteral("Five 5"), QStringLiteral("Five 4")}, 3},
        {10, {QStringLiteral("Three a"), QStringLiteral("Three b")}, 1},
        {11, {QStringLiteral("Two a"), QStringLiteral("Two b")}, 0},
        {12, {}, 0},
    };
    for (const Row& row : all) {
        // The day is added to the message, as a failure inside the loop would not tell which row
        // it came from.
        EXPECT_EQ(cell(row.day, "chipTitles").toStringList(), row.chips) << row.day;
        EXPECT_EQ(cell(row.day, "moreCount").toInt(), row.more) << row.day;
    }

    // The search narrows the chips and the count; the popover still lists the whole day.
    m_screen.setSearchText(QStringLiteral("sync"));
    EXPECT_EQ(cell(10, "chipTitles").toStringList(), QStringList{QStringLiteral("Three c sync")});
    EXPECT_EQ(cell(9, "chipTitles").toStringList(), QStringList{});
    // Created while the search is still set, which is what shows that the popover does not apply
    // it.
    DayMeetingsModel popover;
    QAbstractItemModelTester popoverTester(&popover, QAbstractItemModelTester::FailureReportingMode::Fatal);
    popover.setScreen(&m_screen);
    popover.setJulianDay(int(QDate(2026, 12, 10).toJulianDay()));
    // Earliest first, the opposite of the chips, where "Three a" at 11:00 leads.
    EXPECT_EQ(column(popover, "title"), (QStringList{QStringLiteral("Three c sync"),
                                                     QStringLiteral("Three b"), QStringLiteral("Three a")}));
    EXPECT_EQ(column(popover, "timeText"), (QStringList{QStringLiteral("9:00 AM"), QStringLiteral("10:00 AM"),
                                                        QStringLiteral("11:00 AM")}));
    EXPECT_EQ(m_screen.popoverHeading(int(QDate(2026, 12, 10).toJulianDay())),
              QStringLiteral("Thursday, Dec 10"));
}

TEST_F(CalendarScreenModelTest, HeaderAndWeekFollowTheSelectedDateAndLocale)
{
    // The German locale brings both the Monday start and the German texts expected below.
    start({}, test::mondayFirst());
    m_screen.setGranularity(QStringLiteral("Week"));
    QAbstractItemModelTester tester(m_screen.weekDays(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(*m_screen.weekDays(), "weekdayText").first(), QStringLiteral("MO."));
    EXPECT_EQ(
        column(*m_screen.weekDays(), "dayNumber"),
        (QStringList{QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("17"),
                     QStringLiteral("18"), QStringLiteral("19"), QStringLiteral("20")}));
    EXPECT_TRUE(m_screen.weekContainsToday());
    EXPECT_EQ(m_screen.titleText(), QStringLiteral("Dezember 2026"));

    QSignalSpy texts(&m_screen, &CalendarScreenModel::periodTextsChanged);
    // In the week view a step is seven days: December 16 becomes December 23, in the week from 21
    // to 27.
    m_screen.step(1);
    // At least one signal is asked for, because a step may announce its texts more than once.
    EXPECT_GE(texts.count(), 1);
    EXPECT_EQ(m_screen.weekSubtitle(), QStringLiteral("Dez. 21 \u2013 Dez. 27"));
    EXPECT_FALSE(m_screen.weekContainsToday());

    m_screen.setGranularity(QStringLiteral("Day"));
    // The step left the selection on December 23, and changing the granularity does not move it
    // back to today.
    EXPECT_FALSE(m_screen.showsTodayBadge());
    m_screen.goToToday();
    EXPECT_TRUE(m_screen.showsTodayBadge());
    EXPECT_EQ(m_screen.todayBadgeText(), QStringLiteral("16"));
    EXPECT_EQ(m_screen.titleText(), QStringLiteral("Mittwoch, Dezember"));

    m_screen.setGranularity(QStringLiteral("Month"));
    // January 31 has no counterpart in February, so a month's step has to end on the last day
    // there is, February 28.
    m_screen.selectDay(int(QDate(2026, 1, 31).toJulianDay()));
    m_screen.step(1);
    EXPECT_EQ(m_screen.selectedJulianDay(), int(QDate(2026, 2, 28).toJulianDay()));
    m_screen.setGranularity(QStringLiteral("Year"));
    EXPECT_EQ(m_screen.titleText(), QStringLiteral("2026"));
    EXPECT_EQ(m_screen.yearMonthDays().size(), 12);
}

TEST_F(CalendarScreenModelTest, SelectedMeetingOpensOnceAndUnknownIdsStayPending)
{
    const Meeting known = at("Known", kToday, "09:00", 30);
    start({known});
    AppState* state = m_state;

    EXPECT_EQ(m_screen.consumeSelectedMeeting(), QString());

    const QUuid unknown = QUuid::createUuid();
    state->navigation()->setSelectedMeetingId(unknown);
    // No meeting has this id, so nothing opens and the request is kept, as the next check shows.
    EXPECT_EQ(m_screen.consumeSelectedMeeting(), QString());
    EXPECT_EQ(state->navigation()->selectedMeetingId(), unknown);

    // Replaces the pending unknown id. Once the id has been handed over the request is cleared, so
    // the same meeting does not open a second time.
    state->navigation()->setSelectedMeetingId(known.id);
    EXPECT_EQ(m_screen.consumeSelectedMeeting(), known.idText());
    EXPECT_FALSE(state->navigation()->selectedMeetingId().has_value());
}

// The night Berlin changes to summer time: "today" moves on at the clock's midnight (the
// header's badge, the week's and the month's today marks), while the shown day stays.
TEST_F(CalendarScreenModelTest, TodayMovesOnAtTheClocksMidnight)
{
    start({});
    const QDate saturday(2026, 3, 28);
    const QDate sunday(2026, 3, 29);
    // Shared with the calendar's now function, so assigning through this pointer moves the
    // screen's time. It starts 100 ms before midnight.
    auto clock = std::make_shared<QDateTime>(saturday, QTime(23, 59, 59, 900), m_calendar.timeZone);
    UserCalendar calendar = m_calendar;
    calendar.now = [clock] { return *clock; };
    // Replaces the fixed clock that start() installed; m_calendar keeps that one and still serves
    // for its time zone.
    m_screen.setCalendar(calendar);
    m_state->navigation()->setSelectedDate(*clock);
    m_screen.setGranularity(QStringLiteral("Day"));
    MonthGridModel month;
    month.setScreen(&m_screen);
    QAbstractItemModelTester monthTester(&month, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Collects the marked days instead of testing one cell, so a second mark or an old one left
    // behind fails too.
    auto monthToday = [&] {
        QList<int> days;
        for (int row = 0; row < month.rowCount(); ++row) {
            if (month.index(row).data(MonthGridModel::IsTodayRole).toBool())
                days.append(month.index(row).data(MonthGridModel::DayNumberRole).toInt());
        }
        return days;
    };
    auto weekToday = [&] {
        QList<int> days;
        for (int row = 0; row < m_screen.weekDays()->rowCount(); ++row) {
            if (m_screen.weekDays()->index(row).data(WeekDaysModel::IsTodayRole).toBool())
                days.append(m_screen.weekDays()->index(row).data(WeekDaysModel::DayNumberRole).toInt());
        }
        return days;
    };
    ASSERT_EQ(m_screen.todayJulianDay(), int(saturday.toJulianDay()));
    EXPECT_TRUE(m_screen.showsTodayBadge());
    EXPECT_EQ(monthToday(), QList<int>{28});
    EXPECT_EQ(weekToday(), QList<int>{28});

    // The spies are attached before the clock moves, as they count just the signals sent after
    // their creation.
    QSignalSpy today(&m_screen, &CalendarScreenModel::todayChanged);
    QSignalSpy texts(&m_screen, &CalendarScreenModel::periodTextsChanged);
    QSignalSpy cells(&month, &QAbstractItemModel::dataChanged);
    *clock = QDateTime(sunday, QTime(0, 0, 0, 10), m_calendar.timeZone);
    // Runs the event loop for up to ten seconds. Nothing is called on the screen after the clock
    // moved, so the change of day has to come from the screen itself.
    ASSERT_TRUE(today.wait(10000));
    EXPECT_EQ(today.count(), 1);
    EXPECT_GE(texts.count(), 1);
    // The month has to announce its changed cells; otherwise a view would keep the mark on the
    // 28th even though the model answers with the 29th.
    EXPECT_GE(cells.count(), 1);
    EXPECT_EQ(m_screen.todayJulianDay(), int(sunday.toJulianDay()));
    EXPECT_EQ(m_screen.selectedJulianDay(), int(saturday.toJulianDay()));
    EXPECT_FALSE(m_screen.selectedIsToday());
    EXPECT_FALSE(m_screen.showsTodayBadge());
    // A Sunday-first week: the Saturday's week no longer holds today.
    EXPECT_FALSE(m_screen.weekContainsToday());
    EXPECT_EQ(weekToday(), QList<int>{});
    EXPECT_EQ(monthToday(), QList<int>{29});
    EXPECT_EQ(m_screen.currentTime(), *clock);
}

// A kept time of day that the chosen day skips moves on by the skipped hour, and the arrows
// step over it: the selected date is never invalid.
TEST_F(CalendarScreenModelTest, TheSkippedHourNeverMakesAnInvalidDate)
{
    start({});
    const QTimeZone zone = m_calendar.timeZone;
    // 02:30 exists on March 20 but not on March 29, when Berlin's clocks go from 02:00 straight to
    // 03:00.
    m_state->navigation()->setSelectedDate(QDateTime(QDate(2026, 3, 20), QTime(2, 30), zone));
    m_screen.setGranularity(QStringLiteral("Month"));
    // Selecting a day keeps the time of day, so 02:30 meets the gap and becomes 03:30.
    m_screen.selectDay(int(QDate(2026, 3, 29).toJulianDay()));
    ASSERT_TRUE(m_state->navigation()->selectedDate().isValid());
    EXPECT_EQ(m_state->navigation()->selectedDate(), QDateTime(QDate(2026, 3, 29), QTime(3, 30), zone));
    EXPECT_EQ(m_screen.selectedJulianDay(), int(QDate(2026, 3, 29).toJulianDay()));

    // The same gap reached by the arrows, starting one day before it.
    m_state->navigation()->setSelectedDate(QDateTime(QDate(2026, 3, 28), QTime(2, 30), zone));
    m_screen.setGranularity(QStringLiteral("Day"));
    m_screen.step(1);
    EXPECT_EQ(m_state->navigation()->selectedDate(), QDateTime(QDate(2026, 3, 29), QTime(3, 30), zone));
    m_screen.step(1);
    EXPECT_EQ(m_screen.selectedJulianDay(), int(QDate(2026, 3, 30).toJulianDay()));
    // Back from March 30 to March 28, across the short day in one step.
    m_screen.step(-2);
    EXPECT_EQ(m_screen.selectedJulianDay(), int(QDate(2026, 3, 28).toJulianDay()));
}

} // namespace
