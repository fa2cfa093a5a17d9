// The home feed's view models over a real application state: today's lists and the empty
// state, the recording start that cannot be repeated while it is starting, and the processing
// banner's estimate counted from the start of the stage.
#include "TodayFeedModel.h"

#include "../calendar/CalendarTestSupport.h"
#include "ProcessingStage.h"
#include "QuickTestApp.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::fixedCalendar;
using corvinta::test::localTime;
using corvinta::test::meetingAt;

namespace {

const QDate kToday(2026, 12, 16);

QString pendingId(const AppState& state)
{
    return state.pendingMeetingId() ? state.pendingMeetingId()->toString() : QString();
}

UserCalendar noonCalendar()
{
    return fixedCalendar(QDateTime(kToday, QTime(12, 0), QTimeZone("Europe/Berlin")), test::sundayFirst());
}

QStringList column(const QAbstractItemModel& model, const QByteArray& role)
{
    const int r = model.roleNames().key(role);
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), r).toStringList().join(QLatin1Char('|')));
    return values;
}

TEST(TodayFeedModel, ListsTodayAndShowsTheEmptyStateWithout)
{
    const UserCalendar calendar = noonCalendar();
    Meeting recorded = meetingAt(QStringLiteral("Stand-up"), localTime(calendar, kToday, "09:30"), 15);
    recorded.summary = QStringLiteral("## Overview\nWe agreed.");
    QuickTestApp app;
    AppState* state = app.makeAppState(
        {meetingAt(QStringLiteral("Customer call"), localTime(calendar, kToday, "15:00"), 45), recorded,
         meetingAt(QStringLiteral("Yesterday"), localTime(calendar, kToday.addDays(-1), "10:00"), 30)});
    TodayFeedModel feed;
    QAbstractItemModelTester upcomingTester(feed.upcoming(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester pastTester(feed.past(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    feed.setCalendar(calendar);
    feed.setAppState(state);

    EXPECT_EQ(column(*feed.upcoming(), "title"), QStringList{QStringLiteral("Customer call")});
    EXPECT_EQ(column(*feed.upcoming(), "excerpt"),
              QStringList{QStringLiteral("Scheduled \u2014 not yet recorded.")});
    EXPECT_EQ(column(*feed.upcoming(), "chipLabels"), QStringList{QString()});
    EXPECT_EQ(column(*feed.past(), "title"), QStringList{QStringLiteral("Stand-up")});
    EXPECT_EQ(column(*feed.past(), "excerpt"), QStringList{QStringLiteral("We agreed.")});
    EXPECT_EQ(column(*feed.past(), "chipLabels"), QStringList{QStringLiteral("15:00|Summary")});
    EXPECT_EQ(column(*feed.past(), "timeText"), QStringList{QStringLiteral("9:30 AM")});
    EXPECT_EQ(feed.greeting(), QStringLiteral("Good afternoon."));
    EXPECT_EQ(feed.countText(), QStringLiteral("1 meeting recorded"));
    EXPECT_FALSE(feed.showsEmptyState());

    // Deleting both of today's meetings leaves the empty state and no count.
    QSignalSpy changed(&feed, &TodayFeedModel::feedChanged);
    feed.deleteMeeting(column(*feed.upcoming(), "meetingId").first());
    feed.deleteMeeting(column(*feed.past(), "meetingId").first());
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(feed.upcoming()->count(), 0);
    EXPECT_EQ(feed.past()->count(), 0);
    EXPECT_EQ(feed.countText(), QString());
    EXPECT_TRUE(feed.showsEmptyState());
    EXPECT_EQ(state->meetings().size(), 1);
}

// On the private sound server: a start reserves the meeting id at once, so the feed stops
// offering a start until the recorder has answered; a second start in that window does nothing.
TEST(TodayFeedModel, NoSecondStartWhileARecordingStarts)
{
    QuickTestApp app;
    AppState* state = app.makeAppState(0);
    TodayFeedModel feed;
    feed.setAppState(state);
    ASSERT_TRUE(feed.canStartRecording());

    QSignalSpy reserved(state, &AppState::pendingMeetingIdChanged);
    feed.startRecording();
    ASSERT_EQ(reserved.count(), 1);
    const QString firstId = pendingId(*state);
    EXPECT_FALSE(firstId.isEmpty());
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(feed.canStartRecording());

    feed.startRecording();
    EXPECT_EQ(reserved.count(), 1);
    EXPECT_EQ(pendingId(*state), firstId);

    // The recorder answers: recording (still no start offered) or failed (offered again).
    ASSERT_TRUE(test::waitUntil([&] { return state->isRecording() || pendingId(*state).isEmpty(); }, 60000));
    ASSERT_TRUE(state->isRecording()) << state->recordingErrorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(pendingId(*state), firstId);
    EXPECT_FALSE(feed.canStartRecording());

    state->stopRecordingAndProcess();
    EXPECT_TRUE(feed.canStartRecording());
    ASSERT_TRUE(test::waitUntil(
        [&] { return state->activeProcessingTasks() == 0 && !state->meetings().isEmpty(); }, 120000));
}

// The activity the services would report, set by the test.
struct ScriptedActivity
{
    ServiceActivity now;
};

TEST(ProcessingBanner, EstimateCountsFromTheStageStartNotTheBanner)
{
    QDateTime clockTime(kToday, QTime(10, 0, 0), Qt::UTC);
    ScriptedActivity services;
    ProcessingStageClock clock;
    clock.setClock([&] { return clockTime; });
    clock.setActivitySource([&] { return services.now; });
    EXPECT_EQ(clock.stageLabel(), QStringLiteral("Processing"));

    // Transcription starts at 10:00:00 while no banner is shown.
    services.now.transcriberBusy = true;
    services.now.activeJobs = 1;
    clock.refresh();
    EXPECT_EQ(clock.stageLabel(), QStringLiteral("Transcribing"));
    EXPECT_EQ(clock.stageStartedAt(), clockTime);

    // The feed is opened 30 s later at 6 %: 470 s remain, not the "< 10s" of a fresh start.
    clockTime = clockTime.addSecs(30);
    services.now.transcriberProgress = 0.06;
    clock.refresh();
    ProcessingBannerModel banner;
    banner.setStageClock(&clock);
    EXPECT_EQ(banner.etaString(), QString());
    banner.updateEta();
    EXPECT_EQ(banner.etaString(), QStringLiteral("~7m 50s"));

    // A new stage clears the estimate at once and counts from its own start.
    clockTime = clockTime.addSecs(10);
    services.now.transcriberBusy = false;
    services.now.summarizerBusy = true;
    services.now.summarizerProgress = 0.5;
    services.now.segmentCounter = QStringLiteral("2 / 4");
    services.now.activeJobs = 2;
    QSignalSpy texts(&banner, &ProcessingBannerModel::textsChanged);
    clock.refresh();
    EXPECT_EQ(banner.etaString(), QString());
    EXPECT_GE(texts.count(), 1);
    EXPECT_EQ(banner.stageLabel(), QStringLiteral("Summarizing"));
    EXPECT_EQ(banner.segmentText(), QStringLiteral("2 / 4"));
    EXPECT_EQ(banner.queuedText(), QStringLiteral("2 queued"));
    clockTime = clockTime.addSecs(60);
    banner.updateEta();
    EXPECT_EQ(banner.etaString(), QStringLiteral("~1m"));

    // The banner's own timer keeps the estimate fresh.
    banner.setEtaIntervalMs(5);
    clockTime = clockTime.addSecs(60); // 120 s at 50 %: 120 s remain
    QSignalSpy eta(&banner, &ProcessingBannerModel::etaStringChanged);
    ASSERT_TRUE(eta.wait(10000));
    EXPECT_EQ(banner.etaString(), QStringLiteral("~2m"));
}

} // namespace
