/*
 * Chooses which meetings a question is about and turns them into prompt text with matching
 * citations. A time phrase in the question selects by date alone; otherwise each meeting gets a
 * keyword score, raised by semantic search hits and by citations in the latest answer, and the
 * best ones are kept. assemble() then writes the chosen meetings within length budgets. Separate
 * methods build the context of a single meeting, the excerpt of the previous exchange and the
 * suggested questions. "Now", days, weeks and months come from the calendar given at construction,
 * so they follow its time zone.
 */
#include "MeetingContextBuilder.h"

#include "RAGService.h"
#include "TextUtils.h"

#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstring>

namespace corvinta {

namespace {

// Compared with whole lower-cased pieces of the query, so entries must be lower case and free of
// punctuation.
const QSet<QString>& stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"the",   "a",    "an",   "is",   "are",   "was",  "were",  "be",    "been",   "being", "have",
              "has",   "had",  "do",   "does", "did",   "will", "would", "could", "should", "may",   "might",
              "can",   "my",   "me",   "us",   "our",   "in",   "on",    "at",    "to",     "for",   "of",
              "and",   "or",   "but",  "from", "last",  "this", "that",  "what",  "who",    "when",  "where",
              "which", "how",  "all",  "any",  "about", "with", "give",  "tell",  "show",   "list",  "find",
              "get",   "some", "more", "also", "just",  "very", "much"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Pieces of text between characters that are neither letters nor digits.
QStringList splitAtNonAlphanumerics(const QString& text)
{
    QStringList pieces;
    QString current;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        char32_t cp = c.unicode();
        bool pair = false;
        // A character outside the basic plane takes two UTF-16 units. They are joined for the
        // letter test and copied or skipped together, since either half alone would not count as a
        // letter.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i + 1]);
            pair = true;
        }
        if (QChar::isLetterOrNumber(cp)) {
            current.append(c);
            if (pair)
                current.append(text[i + 1]);
        } else if (!current.isEmpty()) {
            pieces.append(current);
            current.clear();
        }
        if (pair)
            ++i;
    }
    // Text that ends in a letter or digit has no separator to flush its last piece. "q3-roadmap"
    // gives "q3" and "roadmap".
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

// Appends text lower-cased (as QString::toLower() does it) in UTF-8; ASCII text takes a fast path.
void appendLowerUtf8(QByteArray& out, QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Outside ASCII, lower-casing and UTF-8 can both change the length, so this text cannot be
    // written into a buffer sized in advance.
    if (!ascii) {
        out += text.toString().toLower().toUtf8();
        return;
    }
    const qsizetype start = out.size();
    // ASCII needs exactly one byte per UTF-16 unit, so the final size is known and the loop can
    // write straight into the buffer.
    out.resize(start + text.size());
    char* dest = out.data() + start;
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        *dest++ = char(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit);
    }
}

bool containsBytes(QByteArrayView haystack, QByteArrayView needle)
{
    // Empty text counts as contained, as in QString::contains(). An empty query therefore gives
    // every meeting the same 12 + 8 points and does not change their order.
    if (needle.isEmpty())
        return true;
    return memmem(haystack.data(), size_t(haystack.size()), needle.data(), size_t(needle.size())) != nullptr;
}

// Non-overlapping occurrences of needle in haystack, counting stops at limit.
qsizetype countOccurrences(QByteArrayView haystack, QByteArrayView needle, qsizetype limit)
{
    // An empty needle would match again and again without moving forward.
    if (needle.isEmpty())
        return 0;
    qsizetype count = 0;
    const char* at = haystack.data();
    const char* const end = haystack.data() + haystack.size();
    while (count < limit) {
        const void* hit = memmem(at, size_t(end - at), needle.data(), size_t(needle.size()));
        if (!hit)
            break;
        ++count;
        // Continues after the whole hit, so "aa" is found twice in "aaaa", not three times.
        at = static_cast<const char*>(hit) + needle.size();
    }
    return count;
}

QString summaryOf(const Meeting& meeting)
{
    return meeting.summary.value_or(QString());
}

} // namespace

// The query's share of the scoring work, done once for a whole pass over the library. It is not
// changed after construction, so the scoring threads can read it together.
struct MeetingContextBuilder::PreparedQuery
{
    explicit PreparedQuery(const QString& query)
    {
        const QString lower = query.toLower();
        lowerUtf8 = lower.toUtf8();
        for (const QString& piece : splitAtNonAlphanumerics(lower)) {
            // "What did we decide about the Q3 budget?" leaves "decide" and "budget": "we" and
            // "q3" are shorter than three characters, and the others are stop words.
            if (text::graphemeCount(piece) >= 3 && !stopWords().contains(piece))
                termsUtf8.append(piece.toUtf8()); // repeated terms stay repeated
        }
    }
    QByteArray lowerUtf8;
    QList<QByteArray> termsUtf8;
};

MeetingContextBuilder::MeetingContextBuilder(UserCalendar calendar) : m_calendar(std::move(calendar)) {}

// ragService may be null, which leaves out the semantic search. With no meetings the result is
// empty, and the prompt builder then supplies its own line.
AssembledContext MeetingContextBuilder::buildContext(const QString& query, const QList<Meeting>& meetings,
                                                     RAGService* ragService,
                                                     const QList<OrblyMessage>& conversation) const
{
    if (meetings.isEmpty())
        return {};

    // A time phrase overrides scoring altogether: the other words of the question, the search
    // service and earlier citations play no part. Both ends of the interval are included.
    if (const std::optional<DateInterval> interval = detectTemporalInterval(query)) {
        QList<Meeting> kept;
        for (const Meeting& meeting : meetings) {
            if (meeting.date >= interval->start && meeting.date <= interval->end)
                kept.append(meeting);
        }
        // This text is not empty, so it reaches the prompt in place of the general line about
        // missing notes, and no citations go with it.
        if (kept.isEmpty())
            return {QStringLiteral("(No meetings found in the requested time period.)"), {}};
        // Sorting comes before the cut, so the most recent meetings are the ones that stay.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Meeting& a, const Meeting& b) { return a.date > b.date; });
        if (kept.size() > kMaxTimeSpanMeetings)
            kept.resize(kMaxTimeSpanMeetings);
        return assemble(kept, nullptr);
    }

    const PreparedQuery prepared(query);
    // Read once, so every meeting's age is measured from the same moment.
    const QDateTime now = m_calendar.currentTime();

    // One linear pass over the library; large libraries are scored on all cores.
    QList<double> keywordScores;
    if (meetings.size() >= kParallelScoringFrom) {
        // blockingMapped() returns results in input order, so keywordScores[i] belongs to
        // meetings[i] as in the serial branch. It waits for all workers, which is why capturing
        // locals by reference works.
        keywordScores = QtConcurrent::blockingMapped<QList<double>>(
            meetings,
            [this, &prepared, &now](const Meeting& meeting) { return keywordScore(prepared, meeting, now); });
    } else {
        keywordScores.reserve(meetings.size());
        for (const Meeting& meeting : meetings)
            keywordScores.append(keywordScore(prepared, meeting, now));
    }
    ScoreMap scores;
    scores.reserve(meetings.size());
    for (qsizetype i = 0; i < meetings.size(); ++i)
        scores.insert(meetings[i].id, keywordScores[i]);

    if (ragService) {
        for (const RAGService::SearchResult& result : ragService->search(query, meetings)) {
            // Search results only raise meetings that are already in the map. A relevance of 0.8
            // adds 4 points.
            const auto it = scores.find(result.meeting.id);
            if (it != scores.end())
                *it += 5 * result.relevanceScore;
        }
    }

    // Walks back to the latest assistant message and stops there, even if it cites nothing. Its
    // meetings get a lead so that a follow-up question stays on the same subject.
    for (auto message = conversation.crbegin(); message != conversation.crend(); ++message) {
        if (message->role != OrblyMessage::Role::Assistant)
            continue;
        // A set, so a meeting cited several times in that answer still gets the 15 points once.
        QSet<QUuid> cited;
        for (const SourceCitation& source : message->sources)
            cited.insert(source.meetingId);
        for (const QUuid& id : std::as_const(cited)) {
            const auto it = scores.find(id);
            if (it != scores.end())
                *it += 15;
        }
        break;
    }

    QList<Meeting> ranked = meetings;
    // The sort is stable: meetings with equal scores keep the order of the input list.
    std::stable_sort(ranked.begin(), ranked.end(), [&scores](const Meeting& a, const Meeting& b) {
        return scores.value(a.id) > scores.value(b.id);
    });
    QList<Meeting> chosen;
    for (const Meeting& meeting : std::as_const(ranked)) {
        // Scores are in falling order here, so the first one at or below zero ends the search. A
        // meeting without a summary, at least 40 days old and with no match of any kind has a
        // score of 0 and is left out.
        if (chosen.size() == kMaxScoredMeetings || scores.value(meeting.id) <= 0)
            break;
        chosen.append(meeting);
    }
    return assemble(chosen, &scores);
}

// Phrases are looked for anywhere in the lower-cased query, and the first test that matches wins.
// A question naming both "today" and "yesterday" is thus answered for today only.
std::optional<DateInterval> MeetingContextBuilder::detectTemporalInterval(const QString& query) const
{
    const QString q = query.toLower();
    const auto any = [&q](std::initializer_list<const char16_t*> phrases) {
        return std::any_of(phrases.begin(), phrases.end(),
                           [&q](const char16_t* phrase) { return q.contains(QStringView(phrase)); });
    };
    const QDateTime now = m_calendar.currentTime();
    const QDate today = m_calendar.dayOf(now);
    const QDateTime startOfToday = m_calendar.startOfDay(today);
    const QDateTime startOfWeek = m_calendar.startOfWeek(today);
    const QDateTime startOfMonth = m_calendar.startOfMonth(today);
    const QDateTime localNow = now.toTimeZone(m_calendar.timeZone);

    if (any({u"today", u"my day", u"this morning", u"this afternoon"}))
        return DateInterval{startOfToday, now};
    // Goes back by calendar day and asks for that day's start. Subtracting 24 hours would miss
    // midnight when the clocks have changed.
    if (any({u"yesterday"}))
        return DateInterval{m_calendar.startOfDay(today.addDays(-1)), startOfToday};
    if (any({u"this week"}))
        return DateInterval{startOfWeek, now};
    // The seven days are taken off the local date for the same reason. If this week began on the
    // 14th, the interval runs from the start of the 7th to the start of the 14th.
    if (any({u"last week"}))
        return DateInterval{
            m_calendar.startOfDay(startOfWeek.toTimeZone(m_calendar.timeZone).date().addDays(-7)),
            startOfWeek};
    if (any({u"this month"}))
        return DateInterval{startOfMonth, now};
    // From the first day of a month, addMonths(-1) gives the first day of the month before, also
    // across a new year.
    if (any({u"last month"}))
        return DateInterval{
            m_calendar.startOfDay(startOfMonth.toTimeZone(m_calendar.timeZone).date().addMonths(-1)),
            startOfMonth};
    // The "past" phrases are rolling windows that end now, unlike the calendar weeks and months
    // above. Adding days in the calendar's zone keeps the local time of day across a clock change.
    if (any({u"past week", u"last 7 days"}))
        return DateInterval{localNow.addDays(-7), now};
    if (any({u"past month", u"last 30 days"}))
        return DateInterval{localNow.addDays(-30), now};
    return std::nullopt;
}

// For scoring a single meeting. It prepares the query anew on each call, so a pass over many
// meetings should use the overload below.
double MeetingContextBuilder::keywordScore(const QString& query, const Meeting& meeting) const
{
    return keywordScore(PreparedQuery(query), meeting, m_calendar.currentTime());
}

// Take the query "budget review" and a meeting ten days old, titled "Budget Review", with the
// summary "The budget was cut." The phrase gives 12 + 8, "budget" 2 * 1.2 + 3, "review" 1.2 + 3,
// the age 1.5 and the summary 1, which makes 32.1.
double MeetingContextBuilder::keywordScore(const PreparedQuery& query, const Meeting& meeting,
                                           const QDateTime& now) const
{
    // The haystack is the lower-cased title, notes, transcript and captions joined by spaces, in
    // UTF-8: substring tests on valid UTF-8 match exactly where they match on the text, and the
    // byte search is several times faster. Lower-casing has no context across the joins, so the
    // parts are lower-cased one by one, straight into the buffer.
    QByteArray haystack;
    // Only a size hint. Captions are not counted and non-ASCII text may need more bytes, in which
    // case the buffer grows.
    qsizetype expected = meeting.title.size() + summaryOf(meeting).size() + 8;
    for (const TranscriptSegment& segment : meeting.transcriptSegments)
        expected += segment.text.size() + 1;
    haystack.reserve(expected);
    appendLowerUtf8(haystack, meeting.title);
    // Taken before the joining space, so title tests see the title alone.
    const qsizetype titleEnd = haystack.size();
    // The space keeps the end of one part and the start of the next from forming a word that is in
    // neither.
    haystack += ' ';
    appendLowerUtf8(haystack, summaryOf(meeting));
    haystack += ' ';
    for (qsizetype i = 0; i < meeting.transcriptSegments.size(); ++i) {
        if (i > 0)
            haystack += ' ';
        appendLowerUtf8(haystack, meeting.transcriptSegments[i].text);
    }
    haystack += ' ';
    if (meeting.visualWalk && !meeting.visualWalk->isEmpty())
        appendLowerUtf8(haystack, extractCaptions(*meeting.visualWalk).join(u' '));
    // The view points into haystack, so it is made after the last append; growing the buffer could
    // move the data.
    const QByteArrayView title(haystack.constData(), titleEnd);

    double score = 0;
    // The title is part of the haystack, so a phrase found in the title earns both bonuses, 20
    // points together.
    if (containsBytes(haystack, query.lowerUtf8))
        score += 12;
    if (containsBytes(title, query.lowerUtf8))
        score += 8;
    for (const QByteArray& term : query.termsUtf8) {
        // Counting stops at six hits, so one term adds at most 7.2 points here however long the
        // transcript is. Matches are substrings: "plan" also counts inside "planning". A term
        // repeated in the query is scored each time.
        score += 1.2 * double(countOccurrences(haystack, term, 6));
        if (containsBytes(title, term))
            score += 3;
    }
    const double ageDays = double(meeting.date.msecsTo(now)) / 1000.0 / 86400.0;
    // Recency loses 0.05 a day: 2 points now, 1.5 after ten days, none from 40 days on. The lower
    // bound keeps old meetings from losing points they earned by matching.
    score += std::max(0.0, 2.0 - 0.05 * ageDays);
    // Tests for presence, not content, so an empty summary still earns the point.
    if (meeting.summary.has_value())
        score += 1;
    return score;
}

// Writes one text block and one citation per meeting, in the order given, which also decides the
// budgets. scoreMap is null when the meetings were chosen by date.
AssembledContext MeetingContextBuilder::assemble(const QList<Meeting>& chosen, const ScoreMap* scoreMap) const
{
    AssembledContext result;
    const qsizetype n = chosen.size();
    if (n == 0)
        return result;
    QStringList blocks;
    for (qsizetype i = 0; i < n; ++i) {
        const Meeting& meeting = chosen[i];
        // The first meeting has its own budget and the others share one equally: with four
        // meetings, each of the last three gets a third of kOtherMeetingsBudget. The division is
        // reached only when n is at least 2, so n - 1 is not zero.
        const qsizetype budget =
            n == 1 ? kSingleMeetingBudget : (i == 0 ? kFirstMeetingBudget : kOtherMeetingsBudget / (n - 1));
        QStringList lines;
        lines.append(QStringLiteral("=== ") + meeting.title + QStringLiteral(" ==="));
        lines.append(QStringLiteral("Date: ") + m_calendar.longDate(meeting.date));
        lines.append(QStringLiteral("Duration: ") + meeting.formattedDuration());
        const QString summary = summaryOf(meeting);
        if (!summary.isEmpty()) {
            // Lengths are counted in graphemes, as the cut is, so no visible character is split. A
            // summary of 900 with a budget of 600 ends with "[note: truncated, 300 chars
            // omitted]"; that note comes on top of the budget.
            const qsizetype length = text::graphemeCount(summary);
            if (length > budget)
                lines.append(text::graphemePrefix(summary, budget) + QStringLiteral("\n[note: truncated, ") +
                             QString::number(length - budget) + QStringLiteral(" chars omitted]"));
            else
                lines.append(summary);
        } else {
            // The transcript is used only when there is no summary text, and is held to the
            // smaller of the meeting's budget and kTranscriptLimit.
            const QString transcript = meeting.fullTranscript();
            if (!transcript.isEmpty()) {
                const qsizetype limit = std::min<qsizetype>(budget, kTranscriptLimit);
                if (text::graphemeCount(transcript) > limit)
                    lines.append(QStringLiteral("Transcript: ") + text::graphemePrefix(transcript, limit) +
                                 u'…');
                else
                    lines.append(QStringLiteral("Transcript: ") + transcript);
            }
        }
        const QStringList captions = extractCaptions(meeting.visualWalk.value_or(QString()));
        // At most five captions are listed, and they do not count against the budget.
        if (!captions.isEmpty())
            lines.append(QStringLiteral("Screen captures: ") +
                         captions.mid(0, 5).join(QStringLiteral(" | ")));
        blocks.append(lines.join(u'\n'));

        SourceCitation citation;
        citation.id = QUuid::createUuid();
        citation.meetingId = meeting.id;
        citation.meetingTitle = meeting.title;
        citation.meetingDate = meeting.date;
        // The excerpt comes from the summary alone, so it is empty for a meeting shown by its
        // transcript.
        citation.excerpt = text::graphemePrefix(summary, 160);
        // Kept for meetings chosen by date; otherwise the ranking score replaces it.
        citation.score = 1.0;
        if (scoreMap) {
            const auto it = scoreMap->constFind(meeting.id);
            if (it != scoreMap->constEnd())
                citation.score = *it;
        }
        result.citations.append(citation);
    }
    result.context = blocks.join(QStringLiteral("\n\n"));
    return result;
}

QStringList MeetingContextBuilder::extractCaptions(const QString& visualWalk)
{
    QStringList captions;
    if (visualWalk.isEmpty())
        return captions;
    // Captures the text after the bar: "@@VWIMG:a1|Sales chart@@" gives "Sales chart". A marker
    // whose caption contains an @ does not match.
    static const QRegularExpression marker(QStringLiteral("@@VWIMG:[^|]+\\|([^@]+)@@"));
    if (!marker.isValid())
        return captions;
    QRegularExpressionMatchIterator it = marker.globalMatch(visualWalk);
    while (it.hasNext())
        captions.append(it.next().captured(1).trimmed());
    return captions;
}

// The fuller counterpart of assemble() for a question about one meeting: it adds the brief summary
// and the user's own notes, and makes no citations. Sections without content are left out, heading
// included.
QString MeetingContextBuilder::buildMeetingContext(const Meeting& meeting) const
{
    QStringList sections;
    sections.append(QStringLiteral("MEETING: ") + meeting.title);
    sections.append(QStringLiteral("DATE: ") + m_calendar.longDate(meeting.date));
    sections.append(QStringLiteral("DURATION: ") + meeting.formattedDuration());
    const QString brief = meeting.briefSummary.value_or(QString());
    if (!brief.isEmpty())
        sections.append(QStringLiteral("BRIEF SUMMARY:\n") + brief);
    const QString summary = summaryOf(meeting);
    if (!summary.isEmpty()) {
        // Detailed notes are cut at 3000 characters. The transcript takes their place only when
        // there are none, and is cut at 2000.
        if (text::graphemeCount(summary) > 3000)
            sections.append(QStringLiteral("DETAILED NOTES:\n") + text::graphemePrefix(summary, 3000) +
                            QStringLiteral("\n[truncated]"));
        else
            sections.append(QStringLiteral("DETAILED NOTES:\n") + summary);
    } else {
        const QString transcript = meeting.fullTranscript();
        if (!transcript.isEmpty()) {
            if (text::graphemeCount(transcript) > 2000)
                sections.append(QStringLiteral("TRANSCRIPT:\n") + text::graphemePrefix(transcript, 2000) +
                                u'…');
            else
                sections.append(QStringLiteral("TRANSCRIPT:\n") + transcript);
        }
    }
    // The user's notes are added in full, each with its time, whether or not the text above was
    // cut.
    if (!meeting.userNotes.isEmpty()) {
        QStringList lines;
        for (const UserNote& note : meeting.userNotes)
            lines.append(u'[' + m_calendar.shortTime(note.timestamp) + QStringLiteral("] ") + note.text);
        sections.append(QStringLiteral("YOUR NOTES:\n") + lines.join(u'\n'));
    }
    return sections.join(QStringLiteral("\n\n"));
}

// Expects the conversation to end with the question being asked now. The previous exchange is then
// the two messages before it: with three messages, indexes 0 and 1.
QString MeetingContextBuilder::buildHistoryExcerpt(const QList<OrblyMessage>& conversation)
{
    const qsizetype count = conversation.size();
    // Two messages or fewer hold no earlier pair, and count - 3 would be a negative index.
    if (count <= 2)
        return {};
    const OrblyMessage& question = conversation[count - 3];
    const OrblyMessage& answer = conversation[count - 2];
    // Gives nothing unless the two are a question followed by its answer, so the labels below
    // cannot be put on the wrong speaker.
    if (question.role != OrblyMessage::Role::User || answer.role != OrblyMessage::Role::Assistant)
        return {};
    // The leading line break separates the excerpt from the instructions it is appended to. The
    // question is cut to 200 characters and the answer to 400, with no mark at the cut.
    return QStringLiteral("\nPrevious exchange:\nUser: ") + text::graphemePrefix(question.content, 200) +
           QStringLiteral("\nOrbly: ") + text::graphemePrefix(answer.content, 400);
}

// Questions drawn from the meetings come first and general ones fill the list up to five. With no
// meetings, all five are general.
QStringList MeetingContextBuilder::suggestedQuestions(const QList<Meeting>& meetings) const
{
    QStringList questions;
    const QDateTime now = m_calendar.currentTime();
    const QDate today = m_calendar.dayOf(now);

    const auto todayCount = std::count_if(meetings.begin(), meetings.end(), [&](const Meeting& meeting) {
        return m_calendar.dayOf(meeting.date) == today;
    });
    if (todayCount == 1)
        questions.append(QStringLiteral("Summarize my meeting today \u2014 what were the key decisions?"));
    else if (todayCount >= 2)
        questions.append(QStringLiteral("Summarize all my meetings today"));

    const QDateTime startOfWeek = m_calendar.startOfWeek(today);
    // There is only a lower bound, so meetings dated later than now count towards the week as
    // well.
    const auto weekCount = std::count_if(meetings.begin(), meetings.end(),
                                         [&](const Meeting& meeting) { return meeting.date >= startOfWeek; });
    if (weekCount >= 2)
        questions.append(QStringLiteral("What action items came out of this week's meetings?"));

    if (!meetings.isEmpty()) {
        // The list is not sorted here: the first entry is taken as the newest, so callers must
        // pass the newest meeting first.
        const Meeting& newest = meetings.first();
        // Titles of up to 38 characters stay whole. Longer ones are cut to 38 and get an ellipsis,
        // so none takes more than 39.
        const QString shortTitle = text::graphemeCount(newest.title) < 39
                                       ? newest.title
                                       : text::graphemePrefix(newest.title, 38) + u'…';
        const QString summary = summaryOf(newest).toLower();
        // "- [" catches list items that open with a bracket, such as "- [ ] Send the report", in
        // notes that never say "action item".
        if (summary.contains(u"action item") || summary.contains(u"- ["))
            questions.append(QStringLiteral("What action items were assigned in \"") + shortTitle +
                             QStringLiteral("\"?"));
        else
            questions.append(QStringLiteral("What were the key outcomes of \"") + shortTitle +
                             QStringLiteral("\"?"));
    }

    const QDateTime twoWeeksAgo = now.toTimeZone(m_calendar.timeZone).addDays(-14);
    // Plain substring tests on the summary, so "risky" and "concerned" count too. Meetings without
    // a summary cannot trigger the question.
    const bool risks = std::any_of(meetings.begin(), meetings.end(), [&](const Meeting& meeting) {
        if (meeting.date < twoWeeksAgo)
            return false;
        const QString summary = summaryOf(meeting).toLower();
        return summary.contains(u"risk") || summary.contains(u"blocker") || summary.contains(u"concern");
    });
    if (risks)
        questions.append(QStringLiteral("What risks or blockers were flagged in the past two weeks?"));

    const QStringList fillers = {
        QStringLiteral("Who is responsible for what across my recent meetings?"),
        QStringLiteral("What open questions are still unresolved?"),
        QStringLiteral("List all action items from the past 30 days"),
        QStringLiteral("Which topics have come up in multiple meetings?"),
        QStringLiteral("What major decisions were made this month?"),
    };
    // The checks above add four questions at most, so at least one filler is used, taken from the
    // top of the list.
    for (const QString& filler : fillers) {
        if (questions.size() >= 5)
            break;
        questions.append(filler);
    }
    return questions.mid(0, 5);
}

} // namespace corvinta
