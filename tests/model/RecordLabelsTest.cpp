/*
 * Pins the texts that meetings, screenshots, transcript segments and quick notes show for times,
 * plus the joined transcript. One table of seconds is run through three formatters that have to
 * agree. Quick-note times are formatted from a passed-in now and locale, so the results depend
 * neither on the clock nor on the system language.
 */
#include "Meeting.h"
#include "MeetingScreenshot.h"
#include "QuickNote.h"
#include "RecordTestHelpers.h"
#include "TranscriptSegment.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace corvinta;

namespace {

struct TimeLabelCase
{
    double seconds;
    const char* label;
};

void PrintTo(const TimeLabelCase& c, std::ostream* os)
{
    *os << c.seconds << " s";
}

class TimeLabel : public ::testing::TestWithParam<TimeLabelCase>
{
};

// Feeds one value to the segment, meeting and screenshot formatters, so a change of rounding in
// just one of them fails here.
TEST_P(TimeLabel, SameForDurationsScreenshotsAndTranscripts)
{
    const QString expected = QString::fromUtf8(GetParam().label);
    EXPECT_EQ(TranscriptSegment::formatTime(GetParam().seconds), expected);
    Meeting meeting;
    meeting.duration = GetParam().seconds;
    EXPECT_EQ(meeting.formattedDuration(), expected);
    MeetingScreenshot shot;
    shot.timestamp = GetParam().seconds;
    EXPECT_EQ(shot.formattedTimestamp(), expected);
}

// Seconds are cut, not rounded (59.99 gives 0:59), and minutes run on past an hour (3725 is 62
// minutes and 5 seconds). Negative values, NaN and infinity give 0:00. A finite value too large
// for a signed 64-bit integer is held at its maximum, 9223372036854775807 seconds, which is
// 153722867280912930 minutes and 7 seconds.
INSTANTIATE_TEST_SUITE_P(Cases, TimeLabel,
                         ::testing::Values(TimeLabelCase{0, "0:00"}, TimeLabelCase{0.4, "0:00"},
                                           TimeLabelCase{59.9, "0:59"}, TimeLabelCase{61.9, "1:01"},
                                           TimeLabelCase{65.2, "1:05"}, TimeLabelCase{71.9, "1:11"},
                                           TimeLabelCase{3600, "60:00"}, TimeLabelCase{3725, "62:05"},
                                           TimeLabelCase{-0.5, "0:00"}, TimeLabelCase{-3, "0:00"},
                                           TimeLabelCase{-65, "0:00"}, TimeLabelCase{-1e300, "0:00"},
                                           TimeLabelCase{0.999, "0:00"}, TimeLabelCase{59.99, "0:59"},
                                           TimeLabelCase{4500, "75:00"}, TimeLabelCase{std::nan(""), "0:00"},
                                           TimeLabelCase{std::numeric_limits<double>::infinity(), "0:00"},
                                           TimeLabelCase{1e300, "153722867280912930:07"}));

TEST(TranscriptLabels, TimeRangeUsesAnEnDash)
{
    TranscriptSegment segment;
    segment.startTime = 65.2;
    segment.endTime = 71.9;
    // Each end is cut to whole seconds on its own: 65.2 gives 1:05 and 71.9 gives 1:11.
    EXPECT_EQ(segment.formattedTimeRange(), u"1:05 \u2013 1:11"_s);
}

TEST(TranscriptLabels, FullTranscriptJoinsTextsWithOneSpace)
{
    Meeting meeting;
    EXPECT_EQ(meeting.fullTranscript(), QString());
    TranscriptSegment good;
    good.text = u"good"_s;
    TranscriptSegment morning;
    morning.text = u"morning"_s;
    meeting.transcriptSegments = {good, morning};
    EXPECT_EQ(meeting.fullTranscript(), u"good morning"_s);
    TranscriptSegment padded;
    padded.text = u" so "_s;
    // The padded text keeps its own spaces and the joining one is added, which makes two spaces
    // before good.
    meeting.transcriptSegments = {padded, good};
    EXPECT_EQ(meeting.fullTranscript(), u" so  good"_s); // texts are not trimmed
}

// Quick-note times, against a fixed "now" in local time: Tuesday 15 December 2026, 14:00.
struct NoteTimeCase
{
    // Also becomes the test's name through the lambda below, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    const char* locale;
    QDate date;
    QTime time;
    const char* expected; // narrow no-break spaces are compared as plain spaces
};

void PrintTo(const NoteTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickNoteTime : public ::testing::TestWithParam<NoteTimeCase>
{
};

TEST_P(QuickNoteTime, Formats)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(14, 0));
    QuickNote note;
    note.date = QDateTime(GetParam().date, GetParam().time).toUTC(); // stored in UTC, shown in local time
    QString text = note.formattedTime(now, QLocale(QString::fromLatin1(GetParam().locale)));
    // Locale data may put U+202F or U+00A0 before AM and PM; both become plain spaces so the table
    // can be typed with ordinary ones.
    text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
}

// The calendar day decides, not the elapsed hours: 23:59 on the 14th is 14 hours and 1 minute
// before now and still says Yesterday. 14 December 2025 shares day and month with yesterday but
// gets a date, without its year. A day ahead is also shown as a date, and Yesterday stays English
// in de_DE.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickNoteTime,
    ::testing::Values(
        NoteTimeCase{"today_us", "en_US", QDate(2026, 12, 15), QTime(9, 5), "9:05 AM"},
        NoteTimeCase{"today_midnight_us", "en_US", QDate(2026, 12, 15), QTime(0, 0), "12:00 AM"},
        NoteTimeCase{"yesterday_us", "en_US", QDate(2026, 12, 14), QTime(9, 5), "Yesterday 9:05 AM"},
        NoteTimeCase{"yesterday_late_us", "en_US", QDate(2026, 12, 14), QTime(23, 59), "Yesterday 11:59 PM"},
        NoteTimeCase{"last_week_us", "en_US", QDate(2026, 12, 8), QTime(15, 42), "Dec 8, 3:42 PM"},
        NoteTimeCase{"tomorrow_us", "en_US", QDate(2026, 12, 16), QTime(8, 0), "Dec 16, 8:00 AM"},
        NoteTimeCase{"last_year_us", "en_US", QDate(2025, 12, 14), QTime(15, 42), "Dec 14, 3:42 PM"},
        NoteTimeCase{"today_de", "de_DE", QDate(2026, 12, 15), QTime(9, 5), "09:05"},
        NoteTimeCase{"yesterday_de", "de_DE", QDate(2026, 12, 14), QTime(9, 5), "Yesterday 09:05"},
        NoteTimeCase{"last_week_de", "de_DE", QDate(2026, 12, 8), QTime(15, 42), "8. Dez., 15:42"},
        NoteTimeCase{"last_week_gb", "en_GB", QDate(2026, 12, 8), QTime(15, 42), "8 Dec, 15:42"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
