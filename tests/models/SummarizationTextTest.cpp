/*
 * Checks how a meeting transcript is cut into segments, how the prompts built from it are worded,
 * and how model output is cleaned and given a title. The segmentation tests rest on one rule: text
 * of up to 6000 characters comes back whole, while longer text is walked sentence by sentence, and
 * a following segment opens with the last 600 characters of the one before. Two helpers build
 * sentences of known length, so the expected cuts can be worked out by arithmetic. Prompt tests
 * compare exact wording, and the marker, clean-up and title tests run once per listed value.
 * Prompts and titles meet in the "# Segment 1 of 3" heading, which title extraction has to pass
 * over.
 */
#include "NotesPrompts.h"
#include "QtPrinters.h"
#include "SummarizationService.h"
#include "TestSupport.h"
#include "TextUtils.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

using namespace corvinta;

using S = SummarizationService;

namespace {

// A sentence of exactly `chars` characters ending in a full stop, numbered so every one differs.
QString sentence(int number, int chars = 60)
{
    // Padding the number to four digits keeps this text at 44 characters for 0 to 9999; the loop
    // then fills it with x up to chars - 1, leaving room for the full stop.
    QString text =
        QStringLiteral("Sentence %1 talks about the quarterly plan").arg(number, 4, 10, QChar(u'0'));
    while (text.size() < chars - 1)
        text += u'x';
    // Has an effect only when chars is below 45; at the default of 60 the text is already 59
    // characters long.
    text.truncate(chars - 1);
    return text + u'.';
}

// The result is count * (chars + 1) - 1 characters long, because the joining spaces fall only
// between sentences: 50 sentences of 60 give 3049.
QString sentences(int from, int count, int chars = 60)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list << sentence(i, chars);
    return list.join(u' ');
}

// --- Segmentation --------------------------------------------------------------------------

TEST(SegmentationTest, ShortTranscriptIsOneSegmentWhole)
{
    // 5990 letters plus a 10-character tail land exactly on the limit. The repeated end marks and
    // trailing spaces show that text within the limit is returned as it is, neither split nor
    // trimmed.
    const QString exact = QString(5990, u'a') + QStringLiteral(" end.!?   ");
    ASSERT_EQ(exact.size(), 6000);
    EXPECT_EQ(S::segmentTranscript(exact), QStringList{exact});
}

TEST(SegmentationTest, OneCharacterMoreSplitsAtSentences)
{
    // 100 sentences of 60 characters joined by spaces: 6099 characters.
    const QString transcript = sentences(0, 100);
    const QStringList segments = S::segmentTranscript(transcript);
    ASSERT_EQ(segments.size(), 2);
    // 98 sentences with their 97 spaces take 5977 characters, and a 99th would make 6038, so the
    // cut falls before the limit rather than on it.
    EXPECT_LE(segments[0].size(), S::segmentChars);
    EXPECT_TRUE(segments[0].startsWith(sentence(0)));
    EXPECT_TRUE(segments[0].endsWith(u'.'));
    // The next segment repeats the last 600 characters, cut by count (mid-word), then a space.
    const QString overlap = segments[0].right(S::overlapChars);
    EXPECT_TRUE(segments[1].startsWith(overlap + u' ')) << segments[1].left(80).toStdString();
    EXPECT_TRUE(segments[1].endsWith(sentence(99)));
    // 600 characters hold nine sentences with their leading spaces (9 * 61 = 549) and the last 51
    // characters of the sentence before them, so the overlap can't begin at a sentence start.
    EXPECT_FALSE(overlap.startsWith(QStringLiteral("Sentence")));

    // Exactly 6001 characters also goes through the sentence walk.
    QString justOver = QString(5981, u'b') + QStringLiteral(" and the last one.");
    justOver += u' ';
    justOver += u'c';
    ASSERT_EQ(justOver.size(), 6001);
    const QStringList parts = S::segmentTranscript(justOver);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1], parts[0].right(600) + QStringLiteral(" c"));
}

TEST(SegmentationTest, NoTerminatorKeepsOneOverlongSegment)
{
    // Without an end mark there is no place to cut, so the 6000 limit gives way and the text stays
    // in one piece instead of being split by force.
    const QString transcript = QString(7000, u'w');
    EXPECT_EQ(S::segmentTranscript(transcript), QStringList{transcript});
}

TEST(SegmentationTest, ShortSentenceStaysOpenUntilTwentyOneCharacters)
{
    // "Ok." is too short to close: it and the next sentence form one sentence, which holds a
    // marker and so starts the second segment whole.
    const QString transcript = sentences(0, 50) +
                               QStringLiteral(" Ok. Moving on to the budget for next year.") + u' ' +
                               sentences(50, 50);
    const QStringList segments = S::segmentTranscript(transcript);
    ASSERT_GE(segments.size(), 2);
    // The first 50 sentences take only 3049 characters, so it is the marker "Moving on" that ends
    // this segment, not its size. If "Ok." closed as a sentence of its own, it would be the end of
    // this segment instead.
    EXPECT_TRUE(segments[0].endsWith(sentence(49)));
    EXPECT_TRUE(
        segments[1].startsWith(segments[0].right(600) + QStringLiteral(" Ok. Moving on to the budget")));
}

TEST(SegmentationTest, LineBreaksStayInSentences)
{
    // Each round adds 63 characters, 7560 in all, which is enough to need two segments.
    QString transcript;
    for (int i = 0; i < 120; ++i)
        transcript += sentence(i) + QStringLiteral("\n\t ");
    const QStringList segments = S::segmentTranscript(transcript);
    ASSERT_EQ(segments.size(), 2);
    // Trimming stops at a line break: the break and what follows it stay in the next sentence.
    EXPECT_TRUE(segments[0].startsWith(sentence(0) + QStringLiteral(" \n\t ") + sentence(1) +
                                       QStringLiteral(" \n\t ")));
    // After the last full stop "\n\t " is left over. Its tab and space are trimmed away but the
    // line break stays, and it is joined on with a space like any other sentence.
    EXPECT_TRUE(segments[1].endsWith(sentence(119) + QStringLiteral(" \n"))); // the leftover line break
}

class TopicMarkerTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(TopicMarkerTest, MarkerSentenceStartsANewSegmentWithOverlap)
{
    QString marker = QString::fromUtf8(GetParam());
    marker[0] = marker[0].toUpper(); // any letter case
    // The marker stands after "So, ", which shows that it is looked for inside the sentence and
    // not just at its start.
    const QString shift = QStringLiteral("So, ") + marker + QStringLiteral(" the hiring plan for spring.");
    // The 90 sentences at the end push the total above 6000; a shorter transcript would come back
    // whole and its marker would never matter. The 20 in front take 1219 characters, enough for a
    // full 600-character overlap.
    const QString transcript = sentences(0, 20) + u' ' + shift + u' ' + sentences(20, 90);
    const QStringList segments = S::segmentTranscript(transcript);
    ASSERT_GE(segments.size(), 2);
    EXPECT_EQ(segments[0], sentences(0, 20));
    // 601 is the overlap plus the joining space, so this compares everything up to the end of the
    // marker sentence.
    EXPECT_EQ(segments[1].left(601 + shift.size()), segments[0].right(600) + u' ' + shift);

    // In the very first sentence a marker has no effect.
    const QString opening = shift + u' ' + sentences(0, 99);
    const QStringList first = S::segmentTranscript(opening);
    // The 99 sentences alone take 6038 characters, so these two segments come from the size limit;
    // a split at the marker would leave the first one without sentence(0).
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0].startsWith(shift + u' ' + sentence(0)));
}

INSTANTIATE_TEST_SUITE_P(All12, TopicMarkerTest,
                         ::testing::Values("next topic", "moving on", "let's talk about", "let's move to",
                                           "switching to", "now let's discuss", "next item",
                                           "next agenda item", "on to the next", "turning to",
                                           "now regarding", "alright, so"));

TEST(SegmentationTest, LengthsCountUserPerceivedCharacters)
{
    // A thumbs-up with a skin tone is one character of four UTF-16 units.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    // 6000 of these take 24000 UTF-16 units, so a limit counted with QString::size() would split
    // this text.
    QString six;
    for (int i = 0; i < 6000; ++i)
        six += thumbs;
    EXPECT_EQ(corvinta::text::graphemeCount(six), 6000);
    EXPECT_EQ(S::segmentTranscript(six), QStringList{six});

    // 200 sentences of 30 characters made of emoji: the cut and overlap count characters.
    QStringList list;
    for (int i = 0; i < 200; ++i) {
        QString s;
        for (int j = 0; j < 29; ++j)
            s += thumbs;
        list << s + u'.';
    }
    const QStringList segments = S::segmentTranscript(list.join(u' '));
    ASSERT_GE(segments.size(), 2);
    EXPECT_LE(corvinta::text::graphemeCount(segments[0]), 6000);
    // Each sentence takes 31 characters with its space, so 193 of them give 5982 and one more
    // would give 6013. A cut made by UTF-16 units would end far below 5900.
    EXPECT_GT(corvinta::text::graphemeCount(segments[0]), 5900);
    bool overlapFound = false;
    // How many units 600 characters take depends on the mix: an emoji takes four, a space or full
    // stop one. The loop therefore tries each length between the two extremes; here the match is
    // at 2283 units, from 561 emoji and 39 single units. The surrogate check rejects a tail that
    // starts in the middle of a pair.
    for (qsizetype units = 600; units <= 2400 && !overlapFound; ++units) {
        const QString tail = segments[0].right(units);
        overlapFound = corvinta::text::graphemeCount(tail) == 600 && !tail.front().isLowSurrogate() &&
                       segments[1].startsWith(tail + u' ' + QStringLiteral("\U0001F44D"));
    }
    EXPECT_TRUE(overlapFound);
}

// --- Prompts -------------------------------------------------------------------------------

TEST(PromptTest, NotesPromptOfTheOnlySegment)
{
    const QString prompt = NotesPrompts::notesPrompt(QStringLiteral("Alice: hello."), true, 0, 1);
    EXPECT_TRUE(prompt.startsWith(
        QStringLiteral("You are a skilled note-taker transcribing a meeting. Your goal is to "
                       "write clear, well-structured notes that capture every distinct idea "
                       "— without copying transcript sentences verbatim")));
    // The three spaces before "technical terms" belong to the prompt, and contains() compares them
    // exactly.
    EXPECT_TRUE(prompt.contains(
        QStringLiteral("names, numbers, percentages, dates, product names,   technical terms, "
                       "quoted decisions.")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("(\"The speaker then said…\", \"The meeting covered…\").\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral(
        "sub-sections. No fixed template.\n\nBegin with a `# Title` line: a specific 4–8 word title for "
        "the whole meeting. Never use generic titles like 'Meeting Notes'.\n\nThis is the complete "
        "meeting transcript.\n\nTranscript:\nAlice: hello.")));
}

TEST(PromptTest, NotesPromptOfALaterSegment)
{
    // The segment index counts from zero, so 1 of 3 is worded as "segment 2 of 3". The false flag
    // swaps the title request for a `## Heading` request, which keeps later segments from asking
    // for a second title.
    const QString prompt = NotesPrompts::notesPrompt(QStringLiteral("raw"), false, 1, 3);
    EXPECT_FALSE(prompt.contains(QStringLiteral("# Title")));
    EXPECT_TRUE(
        prompt.endsWith(QStringLiteral("No fixed template.\n\nBegin with a `## Heading` line naming the main "
                                       "topic of this segment.\n\nThis is segment 2 of 3 from a longer "
                                       "meeting.\n\nTranscript:\nraw")));
}

TEST(PromptTest, SummaryPromptCutsNotesAt12000Characters)
{
    const QString instructionsEnd = QStringLiteral(
        "- Bullet list of unresolved questions or items flagged for follow-up. Use \"None identified.\" "
        "if absent.\n\nMeeting Notes:\n");
    const QString exact(12000, u'n');
    QString prompt = NotesPrompts::briefSummaryPrompt(exact);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are a professional meeting facilitator writing a "
                                                 "structured executive summary.\n\nSTRICT RULES — ")));
    EXPECT_TRUE(prompt.contains(
        QStringLiteral("## Decisions Made\n- Bullet list of concrete decisions reached. Prefix "
                       "critical decisions with ⚑.")));
    EXPECT_TRUE(prompt.endsWith(instructionsEnd + exact));

    // One character over the limit: the x is dropped, the first 12000 characters stay, and a
    // notice tells the model that the notes are cut.
    prompt = NotesPrompts::briefSummaryPrompt(exact + u'x');
    EXPECT_TRUE(prompt.endsWith(instructionsEnd + exact +
                                QStringLiteral("\n\n*(notes truncated — showing first 12k chars)*")));
}

TEST(PromptTest, ChatFormPrefillsAnEmptyReasoningBlock)
{
    const auto messages = NotesPrompts::noThinkMessages(QStringLiteral("the prompt"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].role, u"user");
    EXPECT_EQ(messages[0].content, u"the prompt");
    EXPECT_EQ(messages[1].role, u"assistant");
    // The prompt ends inside an assistant turn whose reasoning block is already opened and closed,
    // so the exact line breaks matter here.
    EXPECT_EQ(messages[1].content, u"<think>\n\n</think>\n\n");
}

TEST(PromptTest, FailedSegmentKeepsTheRawTranscript)
{
    // The raw text is kept under the notice so that a failed segment loses no content. The index
    // counts from zero here too, so 0 becomes "Segment 1".
    EXPECT_EQ(NotesPrompts::failedSegmentText(QStringLiteral("raw words"), 0, 3),
              QStringLiteral(
                  "# Segment 1 of 3\n\n*Note extraction failed for this segment. Raw transcript preserved "
                  "below.*\n\nraw words"));
}

// --- Clean-up of model output --------------------------------------------------------------

struct CleanCase
{
    // Becomes part of the test's name, so it has to be unique and may hold only letters, digits
    // and underscores.
    const char* name;
    const char* output;
    const char* cleaned;
};
class CleanOutputTest : public ::testing::TestWithParam<CleanCase>
{
};
TEST_P(CleanOutputTest, RemovesReasoning)
{
    EXPECT_EQ(S::cleanOutput(QString::fromUtf8(GetParam().output)), QString::fromUtf8(GetParam().cleaned));
}
// Closed blocks are removed by shortest match, across line breaks: a longest match would turn the
// two-block case into "ac" and lose the b. An opening tag that is never closed drops everything
// after it, while a closing tag on its own stays. The ends are trimmed, so output holding only
// reasoning becomes an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanOutputTest,
    ::testing::Values(CleanCase{"Plain", "  ## Notes\n- a\n\n", "## Notes\n- a"},
                      CleanCase{"ReasoningOnly", "<think>\nlet me think\n</think>\n\n", ""},
                      CleanCase{"EmptyBlockThenText", "<think>\n\n</think>\n\n# Title\nbody",
                                "# Title\nbody"},
                      CleanCase{"TwoBlocksShortestMatch", "a<think>x</think>b<think>y\nz</think>c", "abc"},
                      CleanCase{"Unclosed", "Useful text.\n<think>never closed\nmore", "Useful text."},
                      CleanCase{"ClosedThenUnclosed", "<think>r</think> kept <think> dropped", "kept"},
                      CleanCase{"StrayClose", "text</think>", "text</think>"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Title ---------------------------------------------------------------------------------

struct TitleCase
{
    const char* name;
    const char* notes;
    // The expected title is worked out in the test body, since the fallback contains today's date.
    const char* title; // nullptr: the dated fallback
};
class ExtractTitleTest : public ::testing::TestWithParam<TitleCase>
{
};
TEST_P(ExtractTitleTest, TakesTheFirstQualifyingHashLine)
{
    // The default locale applies to the whole process and has to be set before extractTitle runs,
    // because the expected fallback is formatted with month names from QLocale().
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Has to exist before the call so that the log line written during extractTitle is captured.
    corvinta::test::LogCapture logs;
    const QString title = S::extractTitle(QString::fromUtf8(GetParam().notes));
    if (GetParam().title) {
        EXPECT_EQ(title, QString::fromUtf8(GetParam().title));
        EXPECT_TRUE(logs.contains(QStringLiteral("[SummarizationService] extractTitle: '") + title + u'\''));
    } else {
        const QString expected =
            QStringLiteral("Meeting ") + QLocale().toString(QDate::currentDate(), u"MMM d, yyyy");
        EXPECT_EQ(title, expected);
        EXPECT_TRUE(logs.contains(QStringLiteral("[SummarizationService] extractTitle fallback: '") +
                                  expected + u'\''));
    }
}
// A line qualifies if, once trimmed, it starts with one hash and a space and has text after them.
// "# " trims down to "#" and so falls through to the dated title. Headings such as "# SEGMENT 3 of
// 4" are skipped in any letter case, but "# Segments Of Growth" is a real title, so the word
// "Segment" at the start is not enough to skip a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractTitleTest,
    ::testing::Values(
        TitleCase{"First", "# Budget Review for Q3 Launch\n- a", "Budget Review for Q3 Launch"},
        TitleCase{"TrimmedTwice", "   #    Roadmap Sync   \n", "Roadmap Sync"},
        TitleCase{"HeadingsDoNotCount", "## Agenda\n### More\n# Real Title", "Real Title"},
        TitleCase{"FailedSegmentSkipped",
                  "# Segment 1 of 2\n\n*Note extraction failed*\n\n---\n\n# Hiring Plan", "Hiring Plan"},
        TitleCase{"SegmentAnyCase", "# SEGMENT 3 of 4\n# Segments Of Growth", "Segments Of Growth"},
        TitleCase{"NoSpaceAfterHash", "#Title\nplain", nullptr},
        TitleCase{"EmptyHashLine", "# \n#   \n", nullptr},
        TitleCase{"CarriageReturns", "intro\r\n# Windows Title\r\n", "Windows Title"},
        TitleCase{"NoHashLine", "- only bullets\n## Heading", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
