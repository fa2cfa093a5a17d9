#pragma once
// The home feed's logic: today's split into upcoming and recorded meetings, the greeting, the
// date line and its count, and what a row shows (excerpt, word count, meta chips).
//
//   const TodaySplit split = splitToday(state.meetings(), calendar);
//   const QString excerpt = contentExcerpt(meeting, MeetingRowStyle::Done).value_or(QString());
//
// Pure functions; the current time is the calendar's clock, read at each comparison.
#include "Meeting.h"
#include "UserCalendar.h"

#include <QList>
#include <QString>
#include <optional>

namespace corvinta {

enum class MeetingRowStyle { Upcoming, Done };

struct TodaySplit
{
    QList<Meeting> upcoming; // today, later than now, earliest first
    QList<Meeting> past;     // today, at or before now, latest first
};

// Stable sorts: meetings with the same date keep their order from the list.
TodaySplit splitToday(const QList<Meeting>& meetings, const UserCalendar& calendar);

// "Good morning." 5–11, "Good afternoon." 12–17, "Good evening." otherwise.
QString greetingText(int hour);
// "1 meeting recorded", "3 meetings recorded".
QString recordedCountText(qsizetype count);
// The wide weekday, the wide month and the day in the locale's order ("Tuesday, December 15").
QString feedDateText(const QDateTime& now, const UserCalendar& calendar);

// The excerpt under a row's title: the overview paragraph of the notes, else their first plain
// line, else the first 28 words of the transcript and "…"; upcoming rows read
// "Scheduled — not yet recorded."; a meeting with neither whose processing failed shows why.
// Text from the notes is shown without its inline Markdown ("**Attendees:** Leila" reads
// "Attendees: Leila"); the transcript is shown as spoken.
std::optional<QString> contentExcerpt(const Meeting& meeting, MeetingRowStyle style);
// Words of the transcript split at the space character alone, empty pieces dropped.
int transcriptWordCount(const Meeting& meeting);

struct MetaChip
{
    QString icon; // a symbol name, empty for text only
    QString label;
};
// Duration always; the word count when above 0; "Summary" when notes exist (even empty);
// the screenshot count when there are screenshots.
QList<MetaChip> metaChips(const Meeting& meeting);

// Whether the feed offers a new recording: not while one runs, nor while one is starting
// (a meeting id is reserved but the recorder has not confirmed yet).
bool canStartRecording(bool isRecording, bool meetingIdReserved);

} // namespace corvinta
