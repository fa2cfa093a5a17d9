/*
 * Decides what the home feed shows for a day, without keeping state between calls. splitToday()
 * picks and orders the meetings, small text helpers build the header lines, and contentExcerpt()
 * and metaChips() derive a row's content from a single meeting. The excerpt takes the first source
 * that applies, from notes to transcript to processing error. The excerpt and the word count share
 * one way of splitting the transcript, so they agree on what a word is.
 */
#include "TodayFeed.h"

#include "CalendarPeriods.h"
#include "MarkdownInlineParser.h"

#include <algorithm>

namespace corvinta {

TodaySplit splitToday(const QList<Meeting>& meetings, const UserCalendar& calendar)
{
    TodaySplit split;
    for (const Meeting& meeting : meetings) {
        const QDateTime now = calendar.currentTime();
        // Days are compared as the calendar sees them, so a meeting shortly after midnight belongs
        // to the day of the calendar, not to the day its stored time might suggest.
        if (calendar.dayOf(meeting.date) != calendar.dayOf(now))
            continue;
        if (meeting.date > now)
            split.upcoming.append(meeting);
        else
            split.past.append(meeting);
    }
    std::stable_sort(split.upcoming.begin(), split.upcoming.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date < b.date; });
    std::stable_sort(split.past.begin(), split.past.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date > b.date; });
    return split;
}

QString greetingText(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning.");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("Good afternoon.");
    return QStringLiteral("Good evening.");
}

// Zero takes the plural, "0 meetings recorded"; TodayFeedModel::countText() avoids that case by
// returning an empty text.
QString recordedCountText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" meeting") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" recorded");
}

QString feedDateText(const QDateTime& now, const UserCalendar& calendar)
{
    const QString pattern =
        datePatternWithout(calendar.locale.dateFormat(QLocale::LongFormat), QStringLiteral("y"));
    return calendar.locale.toString(calendar.dayOf(now), pattern);
}

namespace {

// Only spaces and tabs go; other white space, such as a carriage return, stays. On a blank line
// `start` reaches `end`, the second loop does not run and the result is empty.
QString trimSpacesAndTabs(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(line[start]))
        ++start;
    while (end > start && blank(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// The words of inline Markdown without its emphasis, code and link markers.
QString withoutInlineMarkup(const QString& text)
{
    QString plain;
    for (const InlineRun& run : parseInline(text))
        plain += run.text;
    return plain;
}

// A line break does not separate words: "one\ntwo three" counts as two.
QStringList transcriptWords(const Meeting& meeting)
{
    return meeting.fullTranscript().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> contentExcerpt(const Meeting& meeting, MeetingRowStyle style)
{
    if (style == MeetingRowStyle::Upcoming)
        return QStringLiteral("Scheduled \u2014 not yet recorded.");
    if (meeting.summary && !meeting.summary->isEmpty()) {
        QStringList lines;
        for (const QString& raw : meeting.summary->split(QLatin1Char('\n')))
            lines.append(trimSpacesAndTabs(raw));
        QStringList collected;
        bool inOverview = false;
        for (const QString& line : lines) {
            // This test must precede the '#' test below, which would otherwise end the search at
            // the overview's own heading. It ignores case and matches a prefix, so "## Overview of
            // the call" opens the section too.
            if (line.toLower().startsWith(QLatin1String("## overview"))) {
                inOverview = true;
                continue;
            }
            if (!inOverview)
                continue;
            if (line.startsWith(QLatin1Char('#')))
                break;
            if (!line.isEmpty())
                collected.append(line);
        }
        // "## Overview", "We agreed.", an empty line, "Next week." and "## Tasks" give "We agreed.
        // Next week.": empty lines are dropped and the next heading ends the section.
        if (!collected.isEmpty())
            return withoutInlineMarkup(collected.join(QLatin1Char(' ')));
        // Reached when there is no overview or it is empty. Lines were trimmed above, so indented
        // headings, dashes and brackets are skipped as well.
        for (const QString& line : lines) {
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1Char('-')) &&
                !line.startsWith(QLatin1Char('[')))
                return withoutInlineMarkup(line);
        }
        // Notes that hold only such lines yield no excerpt; the transcript is consulted only when
        // the notes are missing or empty.
        return std::nullopt;
    }
    const QStringList words = transcriptWords(meeting);
    if (words.isEmpty())
        return meeting.processingFailed() ? std::optional<QString>(meeting.processingError) : std::nullopt;
    // The ellipsis is added even when the transcript has fewer than 28 words.
    return words.mid(0, 28).join(QLatin1Char(' ')) + QStringLiteral("\u2026");
}

int transcriptWordCount(const Meeting& meeting)
{
    return int(transcriptWords(meeting).size());
}

QList<MetaChip> metaChips(const Meeting& meeting)
{
    QList<MetaChip> chips{{QStringLiteral("clock"), meeting.formattedDuration()}};
    const int words = transcriptWordCount(meeting);
    if (words > 0)
        chips.append({QString(), QString::number(words) + QStringLiteral(" words")});
    if (meeting.summary)
        chips.append({QStringLiteral("sparkles"), QStringLiteral("Summary")});
    if (!meeting.screenshots.isEmpty())
        chips.append({QStringLiteral("photo"), QString::number(meeting.screenshots.size())});
    return chips;
}

bool canStartRecording(bool isRecording, bool meetingIdReserved)
{
    return !isRecording && !meetingIdReserved;
}

} // namespace corvinta
