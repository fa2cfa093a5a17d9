/*
 * Pins down how MeetingContextBuilder turns a question and a list of meetings into prompt text and
 * citations, and how it suggests questions. The tests follow the order of that work: a phrase is
 * read as a time span, meetings are chosen by that span or else by score, and the chosen ones are
 * laid out within character budgets. The later tests cover the layout of one meeting in full, the
 * excerpt of the previous exchange and the suggested questions. A fixed calendar and a fixed
 * present moment stand behind the relative dates, so expected spans, ages and scores are exact
 * constants, and changing that moment shifts many of them at once.
 */
#include "AssistantTestSupport.h"
#include "MeetingContextBuilder.h"
#include "RAGService.h"

#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::at;
using corvinta::test::fixedCalendar;
using corvinta::test::fixedNow;
using corvinta::test::makeMeeting;
using corvinta::test::words;

namespace {

// Each call builds a new builder on the fixed calendar, so tests share no builder state.
MeetingContextBuilder builder()
{
    return MeetingContextBuilder(fixedCalendar());
}

// Keeps the order of the citations, so comparing the result with a list checks ranking as well as
// selection.
QStringList titlesOf(const QList<SourceCitation>& citations)
{
    QStringList titles;
    for (const SourceCitation& citation : citations)
        titles.append(citation.meetingTitle);
    return titles;
}

// All messages get the same timestamp, so only their position in the list tells earlier turns from
// later ones.
OrblyMessage message(OrblyMessage::Role role, const QString& content, QList<SourceCitation> sources = {})
{
    return OrblyMessage::make(role, content, sources, fixedNow());
}

} // namespace

// ---- time spans (now: Wednesday 16 December 2026, 15:00; weeks start on Monday) ----

struct SpanCase
{
    const char* name;
    QString question;
    // Empty means the question names no time span, which is a different result from a span that
    // holds no meetings.
    std::optional<DateInterval> interval;
};

class TemporalInterval : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(TemporalInterval, PhrasesGiveTheirSpan)
{
    const std::optional<DateInterval> got = builder().detectTemporalInterval(GetParam().question);
    // Must be an ASSERT: the lines below dereference the expected interval after testing only the
    // actual one, which is valid only once both are known to agree on having a value.
    ASSERT_EQ(got.has_value(), GetParam().interval.has_value());
    if (got) {
        EXPECT_EQ(got->start, GetParam().interval->start) << got->start.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(got->end, GetParam().interval->end) << got->end.toString(Qt::ISODate).toStdString();
    }
}

// Three kinds of span are told apart. "Today" and "this ..." start at a midnight and end now.
// "Yesterday", "last week" and "last month" are whole calendar units that end at the midnight
// where the current unit begins. "Past ..." and "last N days" roll back from the present hour, so
// "past week" starts on 9 December at 15:00 while "last week" starts on the 7th at 0:00. Matching
// ignores case, and "today" wins when two phrases occur. The row names become test names, so they
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, TemporalInterval,
    ::testing::Values(
        SpanCase{"today", QStringLiteral("What happened TODAY?"),
                 DateInterval{at(2026, 12, 16, 0), fixedNow()}},
        SpanCase{"myDay", QStringLiteral("how was my day"), DateInterval{at(2026, 12, 16, 0), fixedNow()}},
        SpanCase{"thisMorning", QStringLiteral("notes from this morning"),
                 DateInterval{at(2026, 12, 16, 0), fixedNow()}},
        SpanCase{"thisAfternoon", QStringLiteral("this afternoon's call"),
                 DateInterval{at(2026, 12, 16, 0), fixedNow()}},
        SpanCase{"todayWinsOverLastWeek", QStringLiteral("today and last week"),
                 DateInterval{at(2026, 12, 16, 0), fixedNow()}},
        SpanCase{"yesterday", QStringLiteral("Yesterday's standup"),
                 DateInterval{at(2026, 12, 15, 0), at(2026, 12, 16, 0)}},
        SpanCase{"thisWeek", QStringLiteral("this week"), DateInterval{at(2026, 12, 14, 0), fixedNow()}},
        SpanCase{"lastWeek", QStringLiteral("decisions from last week"),
                 DateInterval{at(2026, 12, 7, 0), at(2026, 12, 14, 0)}},
        SpanCase{"thisMonth", QStringLiteral("this month"), DateInterval{at(2026, 12, 1, 0), fixedNow()}},
        SpanCase{"lastMonth", QStringLiteral("last month"),
                 DateInterval{at(2026, 11, 1, 0), at(2026, 12, 1, 0)}},
        SpanCase{"pastWeek", QStringLiteral("the past week"), DateInterval{at(2026, 12, 9, 15), fixedNow()}},
        SpanCase{"last7Days", QStringLiteral("last 7 days"), DateInterval{at(2026, 12, 9, 15), fixedNow()}},
        SpanCase{"pastMonth", QStringLiteral("past month"), DateInterval{at(2026, 11, 16, 15), fixedNow()}},
        SpanCase{"last30Days", QStringLiteral("in the last 30 days"),
                 DateInterval{at(2026, 11, 16, 15), fixedNow()}},
        SpanCase{"none", QStringLiteral("What about the budget?"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemporalIntervalCalendar, WeeksFollowTheCalendarsFirstWeekday)
{
    // With Sunday first, the current week begins on 13 December, so last week runs from the 6th to
    // the 13th; with Monday first it would be the 7th to the 14th.
    UserCalendar sundayFirst = fixedCalendar();
    sundayFirst.firstDayOfWeek = Qt::Sunday;
    const auto interval =
        MeetingContextBuilder(sundayFirst).detectTemporalInterval(QStringLiteral("last week"));
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->start, at(2026, 12, 6, 0));
    EXPECT_EQ(interval->end, at(2026, 12, 13, 0));
    // On the first weekday itself the week starts that midnight.
    const auto monday = MeetingContextBuilder(fixedCalendar(at(2026, 12, 14, 0, 30)))
                            .detectTemporalInterval(QStringLiteral("this week"));
    // Now is 0:30 on Monday the 14th here, so the step back to the first weekday must be zero
    // days; a step of seven would give the 7th.
    EXPECT_EQ(monday->start, at(2026, 12, 14, 0));
}

// ---- choosing meetings ----

TEST(ContextSelection, TimeSpanKeepsBothEndsAndTheFiveNewest)
{
    // The times sit on and just beside the edges of yesterday. The meeting at 0:00 on the 16th is
    // kept because the end counts as inside, while 23:59 on the 14th and 9:00 on the 16th fall
    // outside.
    const QList<Meeting> meetings = {
        makeMeeting(QStringLiteral("Today"), at(2026, 12, 16, 9), QStringLiteral("t")),
        makeMeeting(QStringLiteral("StartOfToday"), at(2026, 12, 16, 0), QStringLiteral("s")),
        makeMeeting(QStringLiteral("Yesterday"), at(2026, 12, 15, 11), QStringLiteral("y")),
        makeMeeting(QStringLiteral("StartOfYesterday"), at(2026, 12, 15, 0), QStringLiteral("s")),
        makeMeeting(QStringLiteral("BeforeYesterday"), at(2026, 12, 14, 23, 59), QStringLiteral("b")),
    };
    // A question with a time span is answered without a retrieval service or a conversation, so
    // null and an empty list are enough here.
    const AssembledContext yesterday =
        builder().buildContext(QStringLiteral("yesterday"), meetings, nullptr, {});
    EXPECT_EQ(titlesOf(yesterday.citations),
              (QStringList{QStringLiteral("StartOfToday"), QStringLiteral("Yesterday"),
                           QStringLiteral("StartOfYesterday")}));

    QList<Meeting> week;
    // D10 to D15 lie inside the span that starts on 9 December at 15:00, and the limit of five
    // then drops D10. Listing them oldest first shows that the builder sorts by date itself
    // instead of relying on the order it is given.
    for (int day = 9; day <= 15; ++day) // seven meetings in the past week, listed oldest first
        week.append(makeMeeting(QStringLiteral("D%1").arg(day), at(2026, 12, day, 10), QStringLiteral("n")));
    const AssembledContext past = builder().buildContext(QStringLiteral("past week"), week, nullptr, {});
    EXPECT_EQ(titlesOf(past.citations),
              (QStringList{QStringLiteral("D15"), QStringLiteral("D14"), QStringLiteral("D13"),
                           QStringLiteral("D12"), QStringLiteral("D11")}));
    // Meetings chosen by time are not ranked by relevance, so their citations carry the neutral
    // score 1.0.
    for (const SourceCitation& citation : past.citations)
        EXPECT_EQ(citation.score, 1.0);
    EXPECT_TRUE(past.context.startsWith(QStringLiteral("=== D15 ===\nDate: Tuesday, December 15, 2026\n")));

    // Every meeting in the list is from December and the span is November. A library without a
    // match yields a sentence the model can read, whereas an empty library yields an empty context
    // even when the question names a span.
    const AssembledContext none = builder().buildContext(QStringLiteral("last month"), week, nullptr, {});
    EXPECT_EQ(none.context, QStringLiteral("(No meetings found in the requested time period.)"));
    EXPECT_TRUE(none.citations.isEmpty());
    EXPECT_TRUE(builder().buildContext(QStringLiteral("today"), {}, nullptr, {}).context.isEmpty());
}

TEST(ContextSelection, NothingScoringAboveZeroGivesAnEmptyContext)
{
    // These meetings can earn nothing: recency falls by 0.05 a day from 2 and reaches zero at 40
    // days, there are no notes to add 1, and no query term occurs in the text.
    const QList<Meeting> meetings = {
        makeMeeting(QStringLiteral("Old one"), fixedNow().addDays(-40), std::nullopt,
                    {QStringLiteral("hello there")}),
        makeMeeting(QStringLiteral("Older"), fixedNow().addDays(-90), std::nullopt, {QStringLiteral("bye")}),
    };
    RAGService rag;
    const AssembledContext context =
        builder().buildContext(QStringLiteral("budget forecast"), meetings, &rag, {});
    EXPECT_TRUE(context.context.isEmpty());
    EXPECT_TRUE(context.citations.isEmpty());
}

TEST(ContextSelection, ScoresCombineKeywordsRetrievalAndThePreviousAnswer)
{
    QList<Meeting> meetings;
    // Only age separates the keyword scores of these six. Sync 0 gets 12 for the whole question,
    // 1.2 for one occurrence and 1.95 for being one day old, 15.15 in all, and each later one gets
    // 0.05 less.
    for (int i = 0; i < 6; ++i)
        meetings.append(makeMeeting(QStringLiteral("Sync %1").arg(i), fixedNow().addDays(-1 - i),
                                    std::nullopt, {QStringLiteral("roadmap talk number %1").arg(i)}));
    // At 60 days, without notes and without a shared word, this meeting scores zero on keywords
    // and can be chosen only through the previous answer.
    meetings.append(makeMeeting(QStringLiteral("Old retro"), fixedNow().addDays(-60), std::nullopt,
                                {QStringLiteral("nothing in common")}));
    RAGService rag;
    // Blocks until the indexing coroutine has finished; the searches below need the complete
    // index.
    QCoro::waitFor(rag.indexAllAsync(meetings));

    // Without a previous answer the old retro is not chosen; the first four by score are.
    const AssembledContext fresh = builder().buildContext(QStringLiteral("roadmap"), meetings, &rag, {});
    ASSERT_EQ(fresh.citations.size(), 4);
    EXPECT_FALSE(titlesOf(fresh.citations).contains(QStringLiteral("Old retro")));
    // The citation carries the combined score: keywords plus five times the retrieval score.
    const MeetingContextBuilder b = builder();
    // Runs the same query over the same meetings to get the retrieval part by itself, so the
    // expected sum below can be put together from its two sources.
    const auto hits = rag.search(QStringLiteral("roadmap"), meetings);
    double retrieval = 0;
    // Hits are matched by id because their order follows relevance, not the order of the meetings
    // list.
    for (const auto& hit : hits) {
        if (hit.meeting.id == meetings[0].id)
            retrieval = hit.relevanceScore;
    }
    // With a retrieval score of zero the factor of five would drop out of the sum, and the
    // comparison below would prove nothing about it.
    EXPECT_GT(retrieval, 0);
    EXPECT_EQ(fresh.citations[0].meetingId, meetings[0].id);
    EXPECT_DOUBLE_EQ(fresh.citations[0].score,
                     b.keywordScore(QStringLiteral("roadmap"), meetings[0]) + 5 * retrieval);

    // A follow-up that matches no text picks the meeting the previous answer cited first (+15,
    // once however often it is cited); the rest fill up by recency.
    SourceCitation cited;
    // Only the id is set, so the link from a citation back to its meeting has to go by id and not
    // by title or date.
    cited.meetingId = meetings.last().id;
    const QString followUpQuestion = QStringLiteral("and who owns it?");
    // The question being asked is itself the last message, so the previous answer is the one
    // before it. That answer cites the retro twice to show that the bonus is not added per
    // citation.
    const QList<OrblyMessage> conversation = {
        message(OrblyMessage::Role::User, QStringLiteral("roadmap")),
        message(OrblyMessage::Role::Assistant, QStringLiteral("answer"), {cited, cited}),
        message(OrblyMessage::Role::User, followUpQuestion)};
    // The same question without the conversation leaves the retro out, which shows that the
    // conversation alone brings it in below.
    EXPECT_FALSE(titlesOf(builder().buildContext(followUpQuestion, meetings, &rag, {}).citations)
                     .contains(QStringLiteral("Old retro")));
    const AssembledContext followUp = builder().buildContext(followUpQuestion, meetings, &rag, conversation);
    ASSERT_EQ(followUp.citations.size(), 4);
    EXPECT_EQ(followUp.citations[0].meetingTitle, QStringLiteral("Old retro"));
    // Exactly 15 because keywords, recency, notes and retrieval add nothing for this meeting;
    // counting both citations would give 30.
    EXPECT_DOUBLE_EQ(followUp.citations[0].score, 15.0);
    EXPECT_EQ(followUp.citations[1].meetingTitle, QStringLiteral("Sync 0"));
}

// ---- keyword score ----

struct ScoreCase
{
    const char* name;
    QString query;
    Meeting meeting;
    double expected;
};

class KeywordScore : public ::testing::TestWithParam<ScoreCase>
{
};

TEST_P(KeywordScore, AddsItsParts)
{
    // The parts are sums of fractions such as 1.2 that binary floating point cannot hold exactly,
    // hence a tolerance instead of equality.
    EXPECT_NEAR(builder().keywordScore(GetParam().query, GetParam().meeting), GetParam().expected, 1e-9);
}

namespace {
// Works on its own copy and returns it, so a table row can add a visual walk inside an
// initializer.
Meeting withWalk(Meeting meeting, const QString& walk)
{
    meeting.visualWalk = walk;
    return meeting;
}
} // namespace

// The four hits in "allParts" are one in the title, two in the notes and one in the transcript, so
// the title is part of the haystack as well as scoring by itself: 12 + 8 + 4.8 + 3 + 1.5 + 1 =
// 30.3. In "termsOnly" the full question occurs nowhere, so the 12 is missing, and "plan" earns
// 2.4 for each of its two mentions in the query. Rows about text use old meetings to keep recency
// at zero, except "capAtSix", where 9 hits count as 6 and give 21.2.
INSTANTIATE_TEST_SUITE_P(
    Table, KeywordScore,
    ::testing::Values(
        // Whole question in haystack (12) and title (8); "budget" 4 times (4.8) and in the title (3);
        // 10 days old (1.5); has notes (1).
        ScoreCase{"allParts", QStringLiteral("Budget"),
                  makeMeeting(QStringLiteral("Budget review"), fixedNow().addDays(-10),
                              QStringLiteral("Budget budget planning"),
                              {QStringLiteral("We discussed the budget")}),
                  30.3},
        // Stop words and short pieces are no terms; a repeated term counts twice; 40 days: no recency.
        ScoreCase{"termsOnly", QStringLiteral("What is the plan, plan?"),
                  makeMeeting(QStringLiteral("Weekly"), fixedNow().addDays(-40), std::nullopt,
                              {QStringLiteral("the plan is a plan")}),
                  2 * (1.2 * 2)},
        // Occurrences do not overlap: "aaa" occurs once in "aaaa"; an empty summary still adds 1.
        ScoreCase{
            "nonOverlapping", QStringLiteral("aaa"),
            makeMeeting(QStringLiteral("x"), fixedNow().addDays(-50), QString(), {QStringLiteral("aaaa")}),
            12 + 1.2 * 1 + 1},
        // At most six occurrences count; a meeting made now gets the full 2.
        ScoreCase{
            "capAtSix", QStringLiteral("zeta"),
            makeMeeting(QStringLiteral("t"), fixedNow(), std::nullopt, {words(9, QStringLiteral("zeta"))}),
            12 + 1.2 * 6 + 2},
        // Captions of the visual walk are part of the haystack.
        ScoreCase{"captions", QStringLiteral("whiteboard sketch"),
                  withWalk(makeMeeting(QStringLiteral("t"), fixedNow().addDays(-100)),
                           QStringLiteral("# W\n@@VWIMG:/a.jpg|  Whiteboard sketch @@\n")),
                  12 + 1.2 + 1.2},
        // 20.5 days old: 2 - 1.025.
        ScoreCase{
            "fractionalAge", QStringLiteral("nomatch"),
            makeMeeting(QStringLiteral("t"), fixedNow().addSecs(-qint64(20.5 * 86400)), std::nullopt, {}),
            0.975}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- assembling ----

TEST(ContextAssembly, BudgetsAndTruncationNotes)
{
    const MeetingContextBuilder b = builder();
    const QString longSummary = QString(2000, u's');
    // The first meeting is older than the second and still comes out first: assemble keeps the
    // order it is given, and that order decides who gets the larger budget.
    const Meeting first = makeMeeting(QStringLiteral("First"), at(2026, 12, 14, 9), longSummary);
    const Meeting second = makeMeeting(QStringLiteral("Second"), at(2026, 12, 15, 9), QString(1600, u'x'));
    // The 3500 characters for notes are split 1925 to 1575, or 55 to 45 percent. The notes of 2000
    // and 1600 characters therefore lose 75 and 25, and these are the counts the truncation notes
    // must state.
    const AssembledContext two = b.assemble({first, second}, nullptr);
    // A blank line separates meetings. Splitting on it works because lines within a block are
    // joined by single newlines and these notes contain none.
    const QStringList blocks = two.context.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0], QStringLiteral("=== First ===\nDate: Monday, December 14, 2026\nDuration: 30:05\n") +
                             QString(1925, u's') + QStringLiteral("\n[note: truncated, 75 chars omitted]"));
    EXPECT_EQ(blocks[1],
              QStringLiteral("=== Second ===\nDate: Tuesday, December 15, 2026\nDuration: 30:05\n") +
                  QString(1575, u'x') + QStringLiteral("\n[note: truncated, 25 chars omitted]"));

    // Four meetings: 1925 for the first, 525 for each other.
    QList<Meeting> four;
    // Each meeting has its own letter, so text that lands in the wrong block is noticed. The 1575
    // characters left after the first share are divided by three, which gives 525 each, and 3000 -
    // 525 leaves 2475 omitted.
    for (int i = 0; i < 4; ++i)
        four.append(makeMeeting(QStringLiteral("M%1").arg(i), at(2026, 12, 10),
                                QString(3000, QChar(char16_t(u'a' + i)))));
    const QStringList fourBlocks = b.assemble(four, nullptr).context.split(QStringLiteral("\n\n"));
    ASSERT_EQ(fourBlocks.size(), 4);
    EXPECT_TRUE(fourBlocks[0].contains(QString(1925, u'a') +
                                       QStringLiteral("\n[note: truncated, 1075 chars omitted]")));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(fourBlocks[i].endsWith(QString(525, QChar(char16_t(u'a' + i))) +
                                           QStringLiteral("\n[note: truncated, 2475 chars omitted]")));

    // A single meeting without notes: at most 2000 characters of transcript and "…".
    const Meeting spoken =
        makeMeeting(QStringLiteral("Spoken"), at(2026, 12, 10), std::nullopt, {QString(5000, u't')});
    // A cut transcript ends in an ellipsis with no count of omitted characters, unlike cut notes.
    EXPECT_TRUE(b.assemble({spoken}, nullptr)
                    .context.endsWith(QStringLiteral("\nTranscript: ") + QString(2000, u't') + u'…'));
    // A single meeting gets 3500 characters of notes.
    const Meeting noted = makeMeeting(QStringLiteral("Noted"), at(2026, 12, 10), QString(3500, u'n'));
    // Notes of exactly the budget's length stay whole and get no truncation note, so the limit is
    // inclusive.
    EXPECT_EQ(b.assemble({noted}, nullptr).context,
              QStringLiteral("=== Noted ===\nDate: Thursday, December 10, 2026\nDuration: 30:05\n") +
                  QString(3500, u'n'));
    // Neither notes nor transcript: three lines only.
    EXPECT_EQ(b.assemble({makeMeeting(QStringLiteral("Bare"), at(2026, 12, 10), QString())}, nullptr).context,
              QStringLiteral("=== Bare ===\nDate: Thursday, December 10, 2026\nDuration: 30:05"));
    EXPECT_TRUE(b.assemble({}, nullptr).context.isEmpty());
}

TEST(ContextAssembly, CutsCountCharactersNotCodeUnits)
{
    // One visible character made of two code points, each a surrogate pair, so it takes four
    // UTF-16 units. Cutting by QString length would keep 875 flags instead of 3500 and could split
    // one in the middle.
    const QString flag = QStringLiteral("🇩🇪");
    QString summary;
    for (int i = 0; i < 3600; ++i)
        summary += flag;
    const Meeting meeting = makeMeeting(QStringLiteral("Flags"), at(2026, 12, 10), summary);
    const AssembledContext one = builder().assemble({meeting}, nullptr);
    QString expected;
    for (int i = 0; i < 3500; ++i)
        expected += flag;
    EXPECT_TRUE(one.context.endsWith(expected + QStringLiteral("\n[note: truncated, 100 chars omitted]")));
    QString excerpt;
    for (int i = 0; i < 160; ++i)
        excerpt += flag;
    // The excerpt limit of 160 counts visible characters too, which makes 640 UTF-16 units here.
    EXPECT_EQ(one.citations[0].excerpt, excerpt);
}

TEST(ContextAssembly, CaptionsAndCitations)
{
    QString walk = QStringLiteral("# Walk\n\nIntro.\n");
    // Six captions, one more than the context shows: extraction returns them all, and the limit of
    // five is applied only while assembling.
    for (int i = 1; i <= 6; ++i)
        walk += QStringLiteral("@@VWIMG:/home/u/shots/%1.jpg|Caption %1@@\n").arg(i);
    Meeting meeting = makeMeeting(QStringLiteral("Demo"), at(2026, 12, 12), QString(200, u'n'));
    meeting.visualWalk = walk;
    EXPECT_EQ(MeetingContextBuilder::extractCaptions(walk).size(), 6);
    // A caption of blanks is trimmed to an empty string but still counts as an entry; it is not
    // dropped.
    EXPECT_EQ(MeetingContextBuilder::extractCaptions(QStringLiteral("@@VWIMG:/a.jpg| @@")),
              QStringList{QString()});
    EXPECT_TRUE(MeetingContextBuilder::extractCaptions(QString()).isEmpty());

    // Scores are looked up by meeting id and passed on to the citation unchanged.
    ScoreMap scores{{meeting.id, 7.5}};
    const AssembledContext context = builder().assemble({meeting}, &scores);
    EXPECT_TRUE(context.context.endsWith(
        QStringLiteral("\nScreen captures: Caption 1 | Caption 2 | Caption 3 | Caption 4 | Caption 5")));
    ASSERT_EQ(context.citations.size(), 1);
    const SourceCitation& citation = context.citations[0];
    EXPECT_EQ(citation.meetingId, meeting.id);
    EXPECT_EQ(citation.meetingTitle, QStringLiteral("Demo"));
    EXPECT_EQ(citation.meetingDate, meeting.date);
    EXPECT_EQ(citation.excerpt, QString(160, u'n'));
    EXPECT_EQ(citation.score, 7.5);
    EXPECT_FALSE(citation.id.isNull());

    // A meeting that is missing from the map falls back to 1.0, not to zero.
    ScoreMap empty;
    EXPECT_EQ(builder().assemble({meeting}, &empty).citations[0].score, 1.0);
    const Meeting noNotes = makeMeeting(QStringLiteral("x"), at(2026, 12, 12));
    // The excerpt is taken from the notes, so a meeting without notes is still cited, with an
    // empty excerpt.
    EXPECT_EQ(builder().assemble({noNotes}, nullptr).citations[0].excerpt, QString());
}

// ---- one meeting in full ----

TEST(MeetingContext, FullLayoutOfOneMeeting)
{
    // This layout cuts notes at 3000 characters, not 3500, and marks the cut with "[truncated]"
    // without a count. Sections with no content, here the brief summary and the transcript, are
    // left out along with their headings.
    Meeting meeting = makeMeeting(QStringLiteral("Planning"), at(2026, 12, 14, 10), QString(3500, u'n'));
    UserNote note;
    note.text = QStringLiteral("call the vendor");
    note.timestamp = at(2026, 12, 14, 15, 5);
    // The same note twice must give two lines, so user notes are not deduplicated. The time 15:05
    // is written in twelve-hour form as 3:05 PM.
    meeting.userNotes = {note, note};
    EXPECT_EQ(
        builder().buildMeetingContext(meeting),
        QStringLiteral(
            "MEETING: Planning\n\nDATE: Monday, December 14, 2026\n\nDURATION: 30:05\n\nDETAILED NOTES:\n") +
            QString(3000, u'n') +
            QStringLiteral(
                "\n[truncated]\n\nYOUR NOTES:\n[3:05 PM] call the vendor\n[3:05 PM] call the vendor"));

    // One character over the transcript limit of 2000 is enough to cause a cut. The notes are
    // present but empty, and that suppresses their heading just as missing notes would.
    Meeting briefOnly =
        makeMeeting(QStringLiteral("Brief"), at(2026, 12, 14, 10), QString(), {QString(2001, u't')});
    briefOnly.briefSummary = QStringLiteral("Short.");
    EXPECT_EQ(
        builder().buildMeetingContext(briefOnly),
        QStringLiteral(
            "MEETING: Brief\n\nDATE: Monday, December 14, 2026\n\nDURATION: 30:05\n\nBRIEF SUMMARY:\nShort."
            "\n\nTRANSCRIPT:\n") +
            QString(2000, u't') + u'…');

    // Exactly at the limit, so neither a cut nor a marker is expected.
    Meeting exact = makeMeeting(QStringLiteral("Exact"), at(2026, 12, 14, 10), QString(3000, u'e'));
    exact.briefSummary = QString();
    EXPECT_TRUE(builder().buildMeetingContext(exact).endsWith(QStringLiteral("DETAILED NOTES:\n") +
                                                              QString(3000, u'e')));
    // The brief summary was set to an empty string rather than left unset, and its heading must
    // still not appear.
    EXPECT_FALSE(builder().buildMeetingContext(exact).contains(QStringLiteral("BRIEF SUMMARY")));
}

// ---- previous exchange ----

TEST(HistoryExcerpt, OnlyAUserThenAssistantPairBeforeTheQuestion)
{
    using Role = OrblyMessage::Role;
    EXPECT_EQ(MeetingContextBuilder::buildHistoryExcerpt({}), QString());
    // Only one message precedes the question, so there is no pair to quote.
    EXPECT_EQ(MeetingContextBuilder::buildHistoryExcerpt(
                  {message(Role::Assistant, QStringLiteral("a")), message(Role::User, QStringLiteral("q"))}),
              QString());
    // Two messages precede the question but in the wrong order, assistant then user. An unanswered
    // user message is not an exchange.
    EXPECT_EQ(MeetingContextBuilder::buildHistoryExcerpt({message(Role::Assistant, QStringLiteral("a")),
                                                          message(Role::User, QStringLiteral("u")),
                                                          message(Role::User, QStringLiteral("q"))}),
              QString());
    // The two sides have separate limits, 200 characters for the user and 400 for the assistant,
    // and are cut without any marker. The current question, "now", stays out of the excerpt.
    EXPECT_EQ(MeetingContextBuilder::buildHistoryExcerpt({message(Role::User, QString(250, u'u')),
                                                          message(Role::Assistant, QString(500, u'a')),
                                                          message(Role::User, QStringLiteral("now"))}),
              QStringLiteral("\nPrevious exchange:\nUser: ") + QString(200, u'u') +
                  QStringLiteral("\nOrbly: ") + QString(400, u'a'));
}

// ---- suggested questions ----

struct SuggestionCase
{
    const char* name;
    QList<Meeting> meetings;
    // Order matters: questions drawn from the meetings come first and general ones fill the
    // remaining places.
    QStringList expected;
};

class SuggestedQuestions : public ::testing::TestWithParam<SuggestionCase>
{
};

TEST_P(SuggestedQuestions, FromTheLibrary)
{
    EXPECT_EQ(builder().suggestedQuestions(GetParam().meetings), GetParam().expected);
}

namespace {
// These questions have fixed wording. The first five, in this order, are the fillers, while kRisks
// and kWeek appear only when the meetings give cause for them.
const QString kWho = QStringLiteral("Who is responsible for what across my recent meetings?");
const QString kOpen = QStringLiteral("What open questions are still unresolved?");
const QString kItems = QStringLiteral("List all action items from the past 30 days");
const QString kTopics = QStringLiteral("Which topics have come up in multiple meetings?");
const QString kDecisions = QStringLiteral("What major decisions were made this month?");
const QString kRisks = QStringLiteral("What risks or blockers were flagged in the past two weeks?");
const QString kWeek = QStringLiteral("What action items came out of this week's meetings?");
} // namespace

// Each row expects five questions. Questions about today, this week, the latest meeting and risks
// come first, in that order. The week question needs more than one meeting, so
// "oneTodayWithCheckbox" lacks it. A checkbox or "Action items" in the latest meeting's notes asks
// for its action items, otherwise for its outcomes. Risk words count from 2 December at 15:00,
// fourteen days before now, so 14:59 that day is too old. A title of 38 characters stays whole;
// one of 39 is cut to 38 plus an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Table, SuggestedQuestions,
    ::testing::Values(
        SuggestionCase{"noMeetings", {}, {kWho, kOpen, kItems, kTopics, kDecisions}},
        SuggestionCase{"oneTodayWithCheckbox",
                       {makeMeeting(QStringLiteral("Design sync"), at(2026, 12, 16, 9),
                                    QStringLiteral("- [ ] mock-ups"))},
                       {QStringLiteral("Summarize my meeting today — what were the key decisions?"),
                        QStringLiteral("What action items were assigned in \"Design sync\"?"), kWho, kOpen,
                        kItems}},
        SuggestionCase{
            "threeTodayWithBlocker",
            {makeMeeting(QStringLiteral("C"), at(2026, 12, 16, 11), QStringLiteral("A blocker remains")),
             makeMeeting(QStringLiteral("B"), at(2026, 12, 16, 10), QStringLiteral("fine")),
             makeMeeting(QStringLiteral("A"), at(2026, 12, 16, 9), QStringLiteral("fine"))},
            {QStringLiteral("Summarize all my meetings today"), kWeek,
             QStringLiteral("What were the key outcomes of \"C\"?"), kRisks, kWho}},
        SuggestionCase{
            "title38Whole",
            {makeMeeting(QString(38, u't'), at(2026, 11, 1), QStringLiteral("Action items: none"))},
            {QStringLiteral("What action items were assigned in \"") + QString(38, u't') +
                 QStringLiteral("\"?"),
             kWho, kOpen, kItems, kTopics}},
        SuggestionCase{
            "title39Cut",
            {makeMeeting(QString(39, u't'), at(2026, 11, 1))},
            {QStringLiteral("What were the key outcomes of \"") + QString(38, u't') + QStringLiteral("…\"?"),
             kWho, kOpen, kItems, kTopics}},
        SuggestionCase{
            "riskyCountsOnlyInTwoWeeks",
            {makeMeeting(QStringLiteral("New"), at(2026, 12, 3, 16), QStringLiteral("Risky move")),
             makeMeeting(QStringLiteral("Old"), at(2026, 12, 1), QStringLiteral("major concern"))},
            {QStringLiteral("What were the key outcomes of \"New\"?"), kRisks, kWho, kOpen, kItems}},
        SuggestionCase{
            "oldRiskIgnored",
            {makeMeeting(QStringLiteral("Old"), at(2026, 12, 2, 14, 59), QStringLiteral("risk"))},
            {QStringLiteral("What were the key outcomes of \"Old\"?"), kWho, kOpen, kItems, kTopics}},
        SuggestionCase{
            "futureCountsTowardsThisWeek",
            {makeMeeting(QStringLiteral("Next year"), at(2027, 1, 20), std::nullopt),
             makeMeeting(QStringLiteral("Monday"), at(2026, 12, 14, 8), std::nullopt)},
            {kWeek, QStringLiteral("What were the key outcomes of \"Next year\"?"), kWho, kOpen, kItems}}),
    [](const auto& info) { return std::string(info.param.name); });
