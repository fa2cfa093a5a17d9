/*
 * Drives a SilenceMonitor with a zero check interval, so minutes of checks pass as fast as the
 * event loop turns. One callback says whether a recording runs and the other supplies the level;
 * the level callback also counts the checks, which lets the table state reminders as check
 * numbers. Separate tests cover stopping and the CoreNotifications texts.
 */
#include "SilenceMonitor.h"

#include "CoreNotifications.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

using namespace corvinta;

namespace {

// Runs the monitor over a scripted sequence of levels, one per check, and returns the
// check numbers (1-based) at which the reminder came.
QList<int> remindersOver(int minutes, const std::function<float(int)>& levelAt, int checks)
{
    bool recording = true;
    // Raised by the level callback, so the reminder handler sees the number of the check that
    // triggered it.
    int check = 0;
    SilenceMonitor monitor([&] { return recording; }, [&] { return levelAt(++check); },
                           /*checkIntervalMs=*/0);
    QList<int> at;
    QObject::connect(&monitor, &SilenceMonitor::reminderDue, [&](int) { at << check; });
    monitor.start(minutes);
    // The wait can end a little late, so `checks` is a minimum; the table leaves room after the
    // expected reminder.
    corvinta::test::waitUntil([&] { return check >= checks; }, 10000);
    recording = false;
    return at;
}

} // namespace

struct SilenceCase
{
    // Becomes part of the test name, so it must be unique and free of spaces.
    const char* name;
    int minutes;
    int checks;
    std::function<float(int)> level;
    QList<int> expected;
};

class SilenceMonitorTable : public ::testing::TestWithParam<SilenceCase>
{
};

TEST_P(SilenceMonitorTable, RemindsAfterConsecutiveSilentChecks)
{
    EXPECT_EQ(remindersOver(GetParam().minutes, GetParam().level, GetParam().checks), GetParam().expected);
}

// One minute is 60 checks, so three minutes remind at 180. A loud check 30 restarts the count:
// silence from 31 on reaches 60 checks at 90. A level of 0.01 is silence and 0.02 is sound. The
// largest int times 60 does not fit an int, hence the huge case.
INSTANTIATE_TEST_SUITE_P(
    Levels, SilenceMonitorTable,
    ::testing::Values(
        SilenceCase{"ZeroMinutesCountsAsOne", 0, 70, [](int) { return 0.0f; }, {60}},
        SilenceCase{"OneMinute", 1, 70, [](int) { return 0.01f; }, {60}},
        SilenceCase{"ThreeMinutes", 3, 200, [](int) { return 0.0f; }, {180}},
        SilenceCase{"TwiceTheTimeRemindsOnce", 1, 130, [](int) { return 0.0f; }, {60}},
        SilenceCase{"OneLoudCheckRestartsCount", 1, 100, [](int c) { return c == 30 ? 0.02f : 0.0f; }, {90}},
        SilenceCase{
            "NotANumberCountsAsSound", 1, 100, [](int c) { return c == 30 ? std::nanf("") : 0.0f; }, {90}},
        SilenceCase{"SoundThroughout", 1, 100, [](int) { return 0.5f; }, {}},
        // A stored value far beyond any choice of the settings must not wrap the count around.
        SilenceCase{"HugeStoredMinutesNeverRemindEarly",
                    std::numeric_limits<int>::max(),
                    200,
                    [](int) { return 0.0f; },
                    {}},
        SilenceCase{"NegativeMinutesCountAsOne",
                    std::numeric_limits<int>::min(),
                    70,
                    [](int) { return 0.0f; },
                    {60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SilenceMonitor, StopsWhenNoRecordingRuns)
{
    bool recording = false;
    int checks = 0;
    SilenceMonitor monitor([&] { return recording; },
                           [&] {
                               ++checks;
                               return 0.0f;
                           },
                           0);
    monitor.start(1);
    EXPECT_TRUE(monitor.isRunning());
    // The first check finds no recording and arms no further one; a monitor that kept checking
    // would stay running.
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !monitor.isRunning(); }));
    // The recording state is asked first; without a recording the level is not read.
    EXPECT_EQ(checks, 0);
}

TEST(CoreNotifications, Texts)
{
    EXPECT_EQ(CoreNotifications::silenceBody(1),
              QStringLiteral("No audio detected for 1 minute. Tap to open corvinta."));
    EXPECT_EQ(CoreNotifications::silenceBody(3),
              QStringLiteral("No audio detected for 3 minutes. Tap to open corvinta."));
    EXPECT_EQ(CoreNotifications::notesReadyBody(QStringLiteral("Weekly Sync")),
              QStringLiteral("\"Weekly Sync\" notes and summary are ready."));
    EXPECT_EQ(CoreNotifications::notesReadyBody(QString()),
              QStringLiteral("Your meeting notes have been generated."));
    const QString id = CoreNotifications::newNotesReadyId();
    EXPECT_TRUE(id.startsWith(QStringLiteral("corvinta.notes-ready-")));
    // Upper-casing and then restoring the prefix gives back the same id only if the rest has no
    // lower-case letters.
    EXPECT_EQ(id, id.toUpper().replace(QStringLiteral("CORVINTA.NOTES-READY-"),
                                       QStringLiteral("corvinta.notes-ready-")));
    EXPECT_NE(id, CoreNotifications::newNotesReadyId());
}
