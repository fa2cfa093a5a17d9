// The day-change timer against a clock the test moves, in Berlin's time zone on the days it
// changes its clocks: it waits for the clock's midnight (never for a real one), reads the
// clock again at least every so often, and tells each change of day once.
#include "DayChangeTimer.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace corvinta;

namespace {

const QTimeZone berlin("Europe/Berlin");

UserCalendar movableCalendar(const std::shared_ptr<QDateTime>& clock, const std::shared_ptr<int>& reads = {})
{
    UserCalendar calendar;
    calendar.timeZone = berlin;
    calendar.locale = QLocale(QLocale::German, QLocale::Germany);
    calendar.firstDayOfWeek = Qt::Monday;
    calendar.now = [clock, reads] {
        if (reads)
            ++*reads;
        return *clock;
    };
    return calendar;
}

struct UntilMidnightCase
{
    std::string name;
    QDateTime now;
    qint64 expectedMs;
};

void PrintTo(const UntilMidnightCase& c, std::ostream* os)
{
    *os << c.name;
}

class UntilMidnight : public ::testing::TestWithParam<UntilMidnightCase>
{
};

TEST_P(UntilMidnight, CountsTheDaysRealLength)
{
    const auto clock = std::make_shared<QDateTime>(GetParam().now);
    EXPECT_EQ(DayChangeTimer::msecsToNextDay(*clock, movableCalendar(clock)), GetParam().expectedMs);
}

constexpr qint64 hourMs = 3'600'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, UntilMidnight,
    ::testing::Values(
        UntilMidnightCase{"Evening", QDateTime(QDate(2026, 12, 16), QTime(23, 0), berlin), hourMs},
        UntilMidnightCase{"AtMidnightAWholeDay", QDateTime(QDate(2026, 12, 16), QTime(0, 0), berlin),
                          24 * hourMs},
        UntilMidnightCase{"LastMillisecond", QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59, 999), berlin),
                          1},
        // 29 March 2026 has 23 hours, 25 October 2026 has 25.
        UntilMidnightCase{"SpringForwardDay", QDateTime(QDate(2026, 3, 29), QTime(0, 30), berlin),
                          22 * hourMs + hourMs / 2},
        UntilMidnightCase{"FallBackDay", QDateTime(QDate(2026, 10, 25), QTime(0, 30), berlin),
                          24 * hourMs + hourMs / 2},
        // Read in another zone, the moment still counts to Berlin's midnight.
        UntilMidnightCase{"GivenInUtc", QDateTime(QDate(2026, 12, 16), QTime(22, 30), Qt::UTC), hourMs / 2}),
    [](const ::testing::TestParamInfo<UntilMidnightCase>& info) { return info.param.name; });

// The night Berlin changes to summer time: the timer tells the clock's midnight, once, however
// often it reads the clock after it. (Its longest wait is short, so that it reads the clock
// again soon after the change; how long it waits for midnight is the table above.)
TEST(DayChangeTimer, TellsTheClocksMidnightOnce)
{
    const auto clock = std::make_shared<QDateTime>(QDate(2026, 3, 28), QTime(23, 59, 59, 950), berlin);
    const auto reads = std::make_shared<int>(0);
    DayChangeTimer timer(nullptr, 20);
    timer.setCalendar(movableCalendar(clock, reads));
    EXPECT_EQ(timer.today(), QDate(2026, 3, 28));
    QSignalSpy changes(&timer, &DayChangeTimer::dayChanged);

    // Fired before the clock got there (each time it reads the clock twice), it waits again and
    // says nothing.
    const int readsBefore = *reads;
    ASSERT_TRUE(test::waitUntil([&] { return *reads >= readsBefore + 4; }, 10000));
    EXPECT_EQ(changes.count(), 0);

    *clock = QDateTime(QDate(2026, 3, 29), QTime(0, 0, 0, 20), berlin);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(timer.today(), QDate(2026, 3, 29));
    // Read again on the same day, it says nothing more.
    const int readsAfter = *reads;
    ASSERT_TRUE(test::waitUntil([&] { return *reads >= readsAfter + 4; }, 10000));
    EXPECT_EQ(changes.count(), 1);
}

// After a suspend or a changed clock the day is read again within the longest wait, also when
// the clock went back a day.
TEST(DayChangeTimer, ReadsTheClockAgainWithinTheLongestWait)
{
    const auto clock = std::make_shared<QDateTime>(QDate(2026, 10, 25), QTime(9, 0), berlin);
    DayChangeTimer timer(nullptr, 20);
    timer.setCalendar(movableCalendar(clock));
    QSignalSpy changes(&timer, &DayChangeTimer::dayChanged);

    *clock = QDateTime(QDate(2026, 10, 26), QTime(8, 0), berlin);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(timer.today(), QDate(2026, 10, 26));

    *clock = QDateTime(QDate(2026, 10, 25), QTime(23, 0), berlin);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(timer.today(), QDate(2026, 10, 25));
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
