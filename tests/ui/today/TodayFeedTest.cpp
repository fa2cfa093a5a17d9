// The home feed's logic: today's split, the greeting and date line, what a row shows, and the
// processing banner's stage, detail, progress and remaining-time texts.
#include "TodayFeed.h"

#include "../calendar/CalendarTestSupport.h"
#include "MeetingBuilder.h"
#include "ProcessingStage.h"
#include "TodayFeedModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>

using namespace corvinta;
using corvinta::test::fixedCalendar;
using corvinta::test::localTime;
using corvinta::test::meetingAt;

namespace {

// A Wednesday, as the date line test below expects. Fixed so that results do not depend on the day
// the tests run.
const QDate kToday(2026, 12, 16);

// Reduces meetings to their titles in list order, so one comparison checks both which meetings are
// there and how they are sorted.
QStringList titles(const QList<Meeting>& meetings)
{
    QStringList result;
    for (const Meeting& meeting : meetings)
        result.append(meeting.title);
    return result;
}

TEST(TodaySplit, UpcomingEarliestFirstRecordedLatestFirst)
{
    // Now is fixed at noon in Berlin, the border between the two lists.
    const UserCalendar calendar =
        fixedCalendar(QDateTime(kToday, QTime(12, 0), QTimeZone("Europe/Berlin")), test::sundayFirst());
    auto at = [&](const char* title, QDate day, const char* time) {
        return meetingAt(QString::fromUtf8(title), localTime(calendar, day, time), 30);
    };
    // Newest first, as the application state keeps them; ties keep this order.
    const QList<Meeting> meetings{at("Tomorrow", kToday.addDays(1), "09:00"),
                                  at("Late A", kToday, "16:00"),
                                  at("Late B", kToday, "16:00"),
                                  at("Soon", kToday, "12:30"),
                                  at("Now", kToday, "12:00"),
                                  at("Morning A", kToday, "09:30"),
                                  at("Morning B", kToday, "09:30"),
                                  at("Early", kToday, "00:00"),
                                  at("Yesterday", kToday.addDays(-1), "23:59")};
    // Only today's meetings survive: 00:00 today is kept, while 23:59 yesterday and 09:00 tomorrow
    // are in neither list.
    const TodaySplit split = splitToday(meetings, calendar);
    // Upcoming runs against the input order, yet Late A stays ahead of Late B. Simply reversing
    // the input would give Soon, Late B, Late A, so the sort has to be stable.
    EXPECT_EQ(titles(split.upcoming),
              (QStringList{QStringLiteral("Soon"), QStringLiteral("Late A"), QStringLiteral("Late B")}));
    // A meeting dated exactly now counts as recorded.
    EXPECT_EQ(titles(split.past), (QStringList{QStringLiteral("Now"), QStringLiteral("Morning A"),
                                               QStringLiteral("Morning B"), QStringLiteral("Early")}));
}

TEST(TodayHeader, GreetingByHour)
{
    // The rows sit on both sides of each change: morning covers hours 5 to 11, afternoon 12 to 17,
    // and evening 18 to 4, across midnight.
    const struct
    {
        int hour;
        const char* greeting;
    } rows[] = {{0, "Good evening."},  {4, "Good evening."},    {5, "Good morning."},
                {11, "Good morning."}, {12, "Good afternoon."}, {17, "Good afternoon."},
                {18, "Good evening."}, {23, "Good evening."}};
    for (const auto& row : rows)
        EXPECT_EQ(greetingText(row.hour).toStdString(), row.greeting) << row.hour;
}

TEST(TodayHeader, CountAndDateLine)
{
    EXPECT_EQ(recordedCountText(1), QStringLiteral("1 meeting recorded"));
    EXPECT_EQ(recordedCountText(2), QStringLiteral("2 meetings recorded"));
    // The same instant is formatted through two calendars. The language and the order of day and
    // month follow the calendar passed in, not the locale of the machine.
    const QDateTime now(kToday, QTime(9, 0), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(feedDateText(now, fixedCalendar(now, test::sundayFirst())),
              QStringLiteral("Wednesday, December 16"));
    EXPECT_EQ(feedDateText(now, fixedCalendar(now, test::mondayFirst())),
              QStringLiteral("Mittwoch, 16. Dezember"));
}

// One input and expected result for `contentExcerpt`. The notes and the transcript are set
// independently, so the cases can show which of them wins.
struct ExcerptCase
{
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    std::string name;
    MeetingRowStyle style;
    // No value means the meeting has no notes; an empty string means notes that exist but are
    // blank. The excerpt treats both alike, whereas the chips further down do not.
    std::optional<QString> summary;
    QString transcript;
    // No value means that the row shows no excerpt, which differs from an empty text.
    std::optional<QString> excerpt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const ExcerptCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty transcript is passed as an empty list, not as a list with one empty string, so the
// builder is given no transcript entry.
Meeting withContent(const std::optional<QString>& summary, const QString& transcript)
{
    return test::MeetingBuilder()
        .summary(summary)
        .transcript(transcript.isEmpty() ? QStringList() : QStringList{transcript})
        .build();
}

// Numbered words make a cut easy to see: `words(3)` gives "w1 w2 w3", and a cut one word too early
// or too late changes the last number.
QString words(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    return list.join(QLatin1Char(' '));
}

class RowExcerpt : public ::testing::TestWithParam<ExcerptCase>
{
};

// The order of choice is: the fixed text for an upcoming row, then the notes, then the transcript.
// Notes with content but no usable line end the search: the case with only headings, bullets and
// checkboxes has a five-word transcript and still expects nothing.
TEST_P(RowExcerpt, ComesFromTheNotesOrTheTranscript)
{
    const ExcerptCase& c = GetParam();
    EXPECT_EQ(contentExcerpt(withContent(c.summary, c.transcript), c.style), c.excerpt);
}

// In the notes, the lines under an Overview heading are trimmed and joined with spaces up to the
// next heading; if there are none, the first line that is not a heading, bullet or checkbox is
// taken. A transcript excerpt ends in an ellipsis even when nothing was cut: five words stay five
// words plus the ellipsis, and 100 words become the first 28 plus the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowExcerpt,
    ::testing::Values(
        ExcerptCase{"UpcomingIgnoresItsNotes", MeetingRowStyle::Upcoming, QStringLiteral("## Overview\nText"),
                    QString(), QStringLiteral("Scheduled \u2014 not yet recorded.")},
        ExcerptCase{
            "OverviewLinesTrimmedAndJoined", MeetingRowStyle::Done,
            QStringLiteral(
                "# Notes\nIntro line\n## Overview\nFirst line\n\t  Second line  \n## Actions\n- Bullet"),
            QString(), QStringLiteral("First line Second line")},
        ExcerptCase{"OverviewHeadingInCapitalsWithMoreWords", MeetingRowStyle::Done,
                    QStringLiteral("## OVERVIEW of the week\nThe plan\n"), QString(),
                    QStringLiteral("The plan")},
        ExcerptCase{"OverviewFollowedByAHeadingFallsBackToThePlainLine", MeetingRowStyle::Done,
                    QStringLiteral("## Overview\n## Decisions\n- a\n[x] b\nPlain words here"), QString(),
                    QStringLiteral("Plain words here")},
        ExcerptCase{"OnlyHeadingsBulletsAndCheckboxesGiveNothing", MeetingRowStyle::Done,
                    QStringLiteral("# Title\n- one\n[ ] two\n## Overview"), words(5), std::nullopt},
        ExcerptCase{"EmptyNotesUseTheTranscript", MeetingRowStyle::Done, QString(), words(5),
                    words(5) + QStringLiteral("\u2026")},
        ExcerptCase{"TranscriptCutAfterTwentyEightWords", MeetingRowStyle::Done, std::nullopt, words(100),
                    words(28) + QStringLiteral("\u2026")},
        ExcerptCase{"NothingToShow", MeetingRowStyle::Done, std::nullopt, QString(), std::nullopt},
        // The notes' inline Markdown is not shown: emphasis, code and link markers go, their words stay.
        ExcerptCase{"OverviewWithoutInlineMarkers", MeetingRowStyle::Done,
                    QStringLiteral("## Overview\n**Attendees:** Leila Haddad, *Omar*\nRan `make check` on "
                                   "__main__ and [the board](https://example.org/b)\n## Actions"),
                    QString(),
                    QStringLiteral("Attendees: Leila Haddad, Omar Ran make check on main and the board")},
        ExcerptCase{"PlainLineWithoutInlineMarkers", MeetingRowStyle::Done,
                    QStringLiteral("# Notes\n- bullet\n_Budget_ moved to **Q3**"), QString(),
                    QStringLiteral("Budget moved to Q3")},
        // A lone marker is text, as the renderer draws it; the transcript is shown as spoken.
        ExcerptCase{"UnbalancedMarkerStays", MeetingRowStyle::Done,
                    QStringLiteral("## Overview\n5 * 3 is 15"), QString(), QStringLiteral("5 * 3 is 15")},
        ExcerptCase{"TranscriptKeepsItsStars", MeetingRowStyle::Done, std::nullopt,
                    QStringLiteral("the **bold** plan"), QStringLiteral("the **bold** plan\u2026")}),
    [](const ::testing::TestParamInfo<ExcerptCase>& info) { return info.param.name; });

// One meeting's content and the chips expected for it. `labels` and `icons` run in parallel: entry
// i of both describes chip i.
struct ChipCase
{
    std::string name;
    std::optional<QString> summary;
    QString transcript;
    int screenshots;
    // In seconds, like `Meeting::duration`, and possibly fractional.
    double duration;
    QStringList labels;
    QStringList icons;
};

void PrintTo(const ChipCase& c, std::ostream* os)
{
    *os << c.name;
}

class RowChips : public ::testing::TestWithParam<ChipCase>
{
};

// The duration chip is there in every case, even at zero length; the others appear only when the
// meeting has the matching content.
TEST_P(RowChips, ShowWhatTheMeetingHolds)
{
    const ChipCase& c = GetParam();
    Meeting meeting = withContent(c.summary, c.transcript);
    meeting.duration = c.duration;
    // Default-constructed screenshots are enough, because the chip shows only how many there are.
    for (int i = 0; i < c.screenshots; ++i)
        meeting.screenshots.append(MeetingScreenshot{});
    // Split into two lists so that a failure shows whether the text or the icon differs. Chips
    // keep their order, so a reordering fails too.
    QStringList labels;
    QStringList icons;
    for (const MetaChip& chip : metaChips(meeting)) {
        labels.append(chip.label);
        icons.append(chip.icon);
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(icons, c.icons);
}

// Durations drop the fraction and do not roll over into hours: 125.9 s is 2:05, and 3725 s is 62 ×
// 60 + 5, shown as 62:05. Words are separated by spaces alone, so "a\tb c\nd" counts as two, and
// the padding around "hello" adds none. The words chip has no icon. Blank notes still bring the
// Summary chip, because what counts is that the notes exist.
INSTANTIATE_TEST_SUITE_P(Cases, RowChips,
                         ::testing::Values(ChipCase{"DurationAlone",
                                                    std::nullopt,
                                                    QString(),
                                                    0,
                                                    125.9,
                                                    {QStringLiteral("2:05")},
                                                    {QStringLiteral("clock")}},
                                           ChipCase{"OneWordStillSaysWords",
                                                    std::nullopt,
                                                    QStringLiteral("  hello  "),
                                                    0,
                                                    0,
                                                    {QStringLiteral("0:00"), QStringLiteral("1 words")},
                                                    {QStringLiteral("clock"), QString()}},
                                           ChipCase{"TabsAndNewlinesDoNotSplitWords",
                                                    std::nullopt,
                                                    QStringLiteral("a\tb c\nd"),
                                                    0,
                                                    60,
                                                    {QStringLiteral("1:00"), QStringLiteral("2 words")},
                                                    {QStringLiteral("clock"), QString()}},
                                           ChipCase{"EmptyNotesStillShowTheSummaryChip",
                                                    QString(),
                                                    QString(),
                                                    3,
                                                    3725,
                                                    {QStringLiteral("62:05"), QStringLiteral("Summary"),
                                                     QStringLiteral("3")},
                                                    {QStringLiteral("clock"), QStringLiteral("sparkles"),
                                                     QStringLiteral("photo")}}),
                         [](const ::testing::TestParamInfo<ChipCase>& info) { return info.param.name; });

// All four combinations are listed. A start is offered only when both flags are false, so a
// reserved id alone blocks a second start before recording has begun.
TEST(RecordingStart, NotOfferedWhileRecordingOrStarting)
{
    struct Case
    {
        bool recording;
        bool idReserved; // starting: the recorder has not confirmed yet
        bool offered;
    };
    for (const Case& c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, false},
                          Case{true, true, false}}) {
        // The loop checks every case on the same line, so the trace is what tells which
        // combination failed.
        SCOPED_TRACE(::testing::Message() << "recording " << c.recording << ", id reserved " << c.idReserved);
        EXPECT_EQ(canStartRecording(c.recording, c.idReserved), c.offered);
    }
}

// One snapshot of the services and the three things the banner derives from it: stage, detail and
// progress.
struct StageCase
{
    std::string name;
    ServiceActivity activity;
    // The general status text passed to `detailText`. It is used when no service is busy; a busy
    // service's own text takes its place.
    QString status;
    const char* stage;
    QString detail;
    // No value means that the progress is unknown and the bar sweeps; 0.0 is a known progress at
    // its start.
    std::optional<double> progress;
};

void PrintTo(const StageCase& c, std::ostream* os)
{
    *os << c.name;
}

// This and the next two helpers mark a single service as busy and leave the other fields at their
// defaults, so a case cannot be decided by a second service by accident.
ServiceActivity walk(double progress, const QString& status)
{
    ServiceActivity a;
    a.visualWalkBusy = true;
    a.visualWalkProgress = progress;
    a.visualWalkStatus = status;
    return a;
}

ServiceActivity summarizing(double progress, const QString& status)
{
    ServiceActivity a;
    a.summarizerBusy = true;
    a.summarizerProgress = progress;
    a.summarizerStatus = status;
    return a;
}

ServiceActivity transcribing(double progress, const QString& status)
{
    ServiceActivity a;
    a.transcriberBusy = true;
    a.transcriberProgress = progress;
    a.transcriberStatus = status;
    return a;
}

// Two services busy at once, with different progress and status, so that mixing the fields of one
// with the label of the other would show: the walk has 0.2 and "Captioning", the summary 0.5 and
// "Segment".
ServiceActivity walkAndSummary()
{
    ServiceActivity a = summarizing(0.5, QStringLiteral("Segment"));
    a.visualWalkBusy = true;
    a.visualWalkProgress = 0.2;
    a.visualWalkStatus = QStringLiteral("Captioning");
    return a;
}

class BannerStage : public ::testing::TestWithParam<StageCase>
{
};

// Label, detail and progress must all come from the same service. The progress is compared
// exactly, which works because the expected values are the same literals that went in.
TEST_P(BannerStage, BusiestServiceWins)
{
    const StageCase& c = GetParam();
    EXPECT_EQ(c.activity.stageLabel().toStdString(), c.stage);
    EXPECT_EQ(c.activity.detailText(c.status), c.detail);
    EXPECT_EQ(c.activity.progress(), c.progress);
}

// Zero progress differs by service: for the visual walk it means unknown, so there is no value,
// while the summarizer and the transcriber report 0.0. An empty status differs too: the walk and
// the summary have a default text of their own, but the transcriber's stays empty and does not
// fall back to the "x" passed in.
INSTANTIATE_TEST_SUITE_P(
    Cases, BannerStage,
    ::testing::Values(StageCase{"IdleUsesTheStatus",
                                {},
                                QStringLiteral("Identifying speakers\u2026"),
                                "Processing",
                                QStringLiteral("Identifying speakers\u2026"),
                                std::nullopt},
                      StageCase{"IdleWithoutStatus",
                                {},
                                QString(),
                                "Processing",
                                QStringLiteral("Please wait\u2026"),
                                std::nullopt},
                      StageCase{"WalkWithoutProgressSweeps", walk(0, QString()), QString(),
                                "Generating Visual Walk", QStringLiteral("Analyzing screenshots\u2026"),
                                std::nullopt},
                      StageCase{"WalkWithProgress", walk(0.3, QStringLiteral("Writing")), QString(),
                                "Generating Visual Walk", QStringLiteral("Writing"), 0.3},
                      StageCase{"SummaryAtZeroIsDeterminate", summarizing(0, QString()), QString(),
                                "Summarizing", QStringLiteral("Analyzing meeting\u2026"), 0.0},
                      StageCase{"TranscriberEmptyStatusStaysEmpty", transcribing(0, QString()),
                                QStringLiteral("x"), "Transcribing", QString(), 0.0},
                      StageCase{"WalkBeatsSummary", walkAndSummary(), QString(), "Generating Visual Walk",
                                QStringLiteral("Captioning"), 0.2}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.name; });

TEST(BannerEstimate, RemainingTimeTexts)
{
    // Seconds are cut, not rounded: 59.9 gives 59 s and does not tip over into a minute.
    // Everything below 10, negative values included, reads "< 10s". A seconds part of zero is left
    // out, so 60.5 is "~1m", while 125 = 2 × 60 + 5 is "~2m 5s".
    const struct
    {
        double remaining;
        const char* text;
    } rows[] = {{-5, "< 10s"}, {9.99, "< 10s"}, {10, "~10s"},     {42.7, "~42s"},  {59.9, "~59s"},
                {60, "~1m"},   {60.5, "~1m"},   {61.5, "~1m 1s"}, {125, "~2m 5s"}, {470, "~7m 50s"}};
    for (const auto& row : rows)
        EXPECT_EQ(remainingTimeText(row.remaining).toStdString(), row.text) << row.remaining;
}

// The second argument is the elapsed time in seconds. The estimate assumes a steady pace, so the
// remaining time is elapsed / progress − elapsed.
TEST(BannerEstimate, NeedsMoreThanFivePercent)
{
    EXPECT_EQ(remainingTimeEstimate(std::nullopt, 30), QString());
    // Exactly 5 % is still too early for an estimate; the limit itself is excluded.
    EXPECT_EQ(remainingTimeEstimate(0.05, 30), QString());
    // 30 / 0.06 = 500 s in total, less the 30 s already spent, leaves 470 s, or 7 min 50 s.
    EXPECT_EQ(remainingTimeEstimate(0.06, 30), QStringLiteral("~7m 50s"));
    // Progress above 1 is tolerated: 30 / 1.2 − 30 = −5, which falls under the shortest text.
    EXPECT_EQ(remainingTimeEstimate(1.2, 30), QStringLiteral("< 10s"));
}

// A feed change updates the rows in place, so the delegates of the rows that stay (their hover,
// an open context menu) live on: changed rows report dataChanged, gone ones are removed, new
// ones inserted, reordered ones moved, and the model is never reset.
TEST(TodayRows, ChangeInPlace)
{
    // At 18:00 all the meetings used here, the latest at 17:00, lie in the past, as fits rows in
    // the `Done` style.
    const UserCalendar calendar =
        fixedCalendar(QDateTime(kToday, QTime(18, 0), QTimeZone("Europe/Berlin")), test::sundayFirst());
    auto at = [&](const char* title, const char* time) {
        return meetingAt(QString::fromUtf8(title), localTime(calendar, kToday, time), 30);
    };
    // Not const, because its notes are added later. Editing this object rather than building
    // another keeps it the same meeting to the model.
    Meeting standup = at("Stand-up", "09:00");
    const Meeting sync = at("Sync", "11:00");
    const Meeting review = at("Review", "14:00");
    TodayMeetingsModel rows(MeetingRowStyle::Done, nullptr);
    // Attached while the model is still empty, so it also checks the first fill. In fatal mode an
    // inconsistent model signal aborts the test.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setMeetings({review, sync, standup}, calendar);
    // Reads the titles back through the model's role, so it checks what a delegate would see.
    // Inside this test it hides the function of the same name above.
    auto titles = [&] {
        QStringList list;
        for (int row = 0; row < rows.rowCount(); ++row)
            list.append(rows.index(row).data(TodayMeetingsModel::TitleRole).toString());
        return list;
    };
    ASSERT_EQ(titles(), (QStringList{u"Review"_qs, u"Sync"_qs, u"Stand-up"_qs}));

    // Attached after the first fill, so its signals are not counted. The spies are never cleared:
    // every count below is the total since this point.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy counts(&rows, &TodayMeetingsModel::countChanged);

    // The same list again: nothing happens.
    rows.setMeetings({review, sync, standup}, calendar);
    EXPECT_EQ(changed.count() + removed.count() + inserted.count() + moved.count(), 0);

    // The stand-up gains its notes: only its row changes.
    standup.summary = u"## Overview\nWe agreed."_qs;
    rows.setMeetings({review, sync, standup}, calendar);
    ASSERT_EQ(changed.count(), 1);
    // The stand-up is the last of the three rows, hence index 2.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(rows.index(2).data(TodayMeetingsModel::ExcerptRole).toString(), u"We agreed."_qs);
    // An edit keeps the number of rows, so the count must not be reported as changed.
    EXPECT_EQ(counts.count(), 0);

    // The sync is deleted and a new meeting comes first.
    const Meeting retro = at("Retro", "17:00");
    // Going from review, sync, stand-up to retro, review, stand-up takes one removal and one
    // insertion. As the counts are totals, this also proves that the earlier edit was not done by
    // removing and reinserting its row.
    rows.setMeetings({retro, review, standup}, calendar);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(titles(), (QStringList{u"Retro"_qs, u"Review"_qs, u"Stand-up"_qs}));

    // A new order moves the rows.
    rows.setMeetings({standup, retro, review}, calendar);
    // Only a lower bound, because the same order can be reached by moving the stand-up to the
    // front or by moving the other two behind it.
    EXPECT_GE(moved.count(), 1);
    EXPECT_EQ(titles(), (QStringList{u"Stand-up"_qs, u"Retro"_qs, u"Review"_qs}));

    rows.setMeetings({}, calendar);
    // The removal signals are not counted here, since several rows may go in one signal.
    EXPECT_EQ(rows.rowCount(), 0);
    // Covers all the steps above, including the emptying, where a reset would be the easy way out.
    EXPECT_EQ(resets.count(), 0);
    // Only the step from three rows to none reports a count. Replacing the sync with the retro
    // left three rows before and after, so it reported nothing.
    EXPECT_EQ(counts.count(), 1);
}

} // namespace

// A meeting whose processing failed has neither notes nor transcript: its row says why, while a
// meeting still waiting to be processed shows no excerpt.
TEST(RowExcerptOfAFailedMeeting, SaysWhyItFailed)
{
    Meeting meeting;
    // The state after the last attempt: the failures have reached the limit and no further
    // processing is due, so the error takes the place of the excerpt.
    meeting.processingFailures = Meeting::kProcessingAttempts;
    meeting.processingError = QStringLiteral("Transcription failed: the audio is longer than 24 hours.");
    meeting.needsProcessing = false;
    EXPECT_EQ(contentExcerpt(meeting, MeetingRowStyle::Done), meeting.processingError);
    // Another attempt is still due after one failure. The error text remains set on the meeting,
    // but the row must not show it yet.
    meeting.needsProcessing = true;
    meeting.processingFailures = 1;
    EXPECT_EQ(contentExcerpt(meeting, MeetingRowStyle::Done), std::nullopt);
}
