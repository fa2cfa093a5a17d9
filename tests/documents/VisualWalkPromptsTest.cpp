/*
 * Checks the text side of a visual walk: the wording of the prompts given to the models and the
 * rules that tidy or interpret their answers. Literal expectations pin line breaks, cut lengths
 * and token limits, so a changed prompt has to be changed here too. Named cases run through the
 * two cleaning functions and through the annotation path, where annotationLines() splits an answer
 * by number and decideAnnotation() turns one line into a choice and a caption. The default locale
 * is process-wide state, and the header test puts it back.
 */
#include "VisualWalkPrompts.h"

#include "QtPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::VisualWalkPrompts;

namespace {

struct TextCase
{
    const char* name;
    QString input;
    QString expected;
};
// Without this function GoogleTest would number the cases 0, 1, 2; with it a failure reads
// Descriptions/CleanCaption.Cuts/TwoSentencesKept. Names must be unique within a suite.
std::string caseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

TEST(VisualWalkPrompts, AnnotationInstructionsAreExact)
{
    const QString text = VisualWalkPrompts::annotationInstructions();
    // This counts UTF-16 units and the next check UTF-8 bytes. The 14 extra bytes come from
    // characters outside ASCII, so swapping a long dash for a hyphen keeps 1608 but breaks 1622.
    EXPECT_EQ(text.size(), 1608);
    EXPECT_EQ(text.toUtf8().size(), 1622);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 26);
    // The text stops at an open quotation mark because the topic and the closing mark follow it in
    // annotationPrompt().
    EXPECT_TRUE(text.endsWith(QStringLiteral("---\nMeeting topic: \"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nBeing said       : \"this function")));
}

TEST(VisualWalkPrompts, DescriptionPromptWithAndWithoutSpeech)
{
    const QString closing = QStringLiteral("\n\nName the specific application, website, or tool shown.");
    EXPECT_TRUE(VisualWalkPrompts::descriptionPrompt(QString()).startsWith(
        QStringLiteral("Describe this screenshot in 1–2 sentences.") + closing));
    // Ten characters over the limit of 450. The expected text has the closing quotation mark right
    // after the 450th, so a missing cut cannot pass.
    const QString longSpeech = QString(460, QLatin1Char('s'));
    const QString prompt = VisualWalkPrompts::descriptionPrompt(longSpeech);
    EXPECT_TRUE(
        prompt.contains(QStringLiteral("\n\nContext — what participants were saying at this moment:\n\"") +
                        QString(450, QLatin1Char('s')) + QStringLiteral("\"") + closing));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("picture exactly what was on screen.")));
}

class CleanCaption : public ::testing::TestWithParam<TextCase>
{
};
TEST_P(CleanCaption, Cuts)
{
    EXPECT_EQ(VisualWalkPrompts::cleanCaption(GetParam().input), GetParam().expected);
}
// The text ends after its second '.', '?' or '!'. In "Version 2.5 of the editor. More text." the
// decimal point is the first mark and the one after "editor" the second, so the rest goes. With no
// mark, 600 characters become 400. Three blanks come back untouched, not as an empty string.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, CleanCaption,
    ::testing::Values(
        TextCase{"TwoSentencesKept",
                 QStringLiteral("The screen shows a chart. It has three bars. The title reads Q3."),
                 QStringLiteral("The screen shows a chart. It has three bars.")},
        TextCase{"DecimalPointIsAMark", QStringLiteral("Version 2.5 of the editor. More text."),
                 QStringLiteral("Version 2.5 of the editor.")},
        TextCase{"OneSentenceKeepsAll", QStringLiteral("  Just one sentence.  "),
                 QStringLiteral("Just one sentence.")},
        TextCase{"NoMarksCutTo400", QString(600, QLatin1Char('w')), QString(400, QLatin1Char('w'))},
        TextCase{"QuestionAndExclamation", QStringLiteral("Is it? Yes! No."), QStringLiteral("Is it? Yes!")},
        TextCase{"BlankGivesTheStartOfTheInput", QStringLiteral("   "), QStringLiteral("   ")}),
    caseName);

class CleanModelText : public ::testing::TestWithParam<TextCase>
{
};
TEST_P(CleanModelText, Removes)
{
    EXPECT_EQ(VisualWalkPrompts::cleanModelText(GetParam().input), GetParam().expected);
}
// Blocks go first, then blanks at the ends. The first block spans two lines, so a match must cross
// line breaks. It must also stop at the nearest closing tag, or "keep" would vanish in the third
// case. An unclosed block takes everything after it.
INSTANTIATE_TEST_SUITE_P(
    Answers, CleanModelText,
    ::testing::Values(TextCase{"CompleteBlocks",
                               QStringLiteral("<think>a\nb</think> Answer <think>x</think>end\n"),
                               QStringLiteral("Answer end")},
                      TextCase{"OpenBlockCutsTheRest", QStringLiteral("Answer\n<think>still thinking"),
                               QStringLiteral("Answer")},
                      TextCase{"ShortestSpan", QStringLiteral("<think>a</think>keep</think>"),
                               QStringLiteral("keep</think>")},
                      TextCase{"Plain", QStringLiteral("  plain  "), QStringLiteral("plain")}),
    caseName);

// With false only the blocks are removed. Blanks at the ends stay, since in text that is still
// arriving they may separate words.
TEST(VisualWalkPrompts, PartialTextIsNotTrimmed)
{
    EXPECT_EQ(VisualWalkPrompts::cleanModelText(QStringLiteral("<think></think> part "), false),
              QStringLiteral(" part "));
}

struct AnnotationCase
{
    const char* name;
    QString response;
    // The number looked up in the parsed lines; an absent one yields an empty line, which counts
    // as a skip.
    int k;
    bool include;
    QString caption;
};

class Annotations : public ::testing::TestWithParam<AnnotationCase>
{
};
TEST_P(Annotations, Decide)
{
    // The parser and the decision are tested together. The fixed description and time show in the
    // caption which fallback was taken.
    const auto lines = VisualWalkPrompts::annotationLines(GetParam().response);
    const auto decision = VisualWalkPrompts::decideAnnotation(
        lines.value(GetParam().k), QStringLiteral("the description"), QStringLiteral("1:05"));
    EXPECT_EQ(decision.include, GetParam().include);
    EXPECT_EQ(decision.caption, GetParam().caption);
}
// The key is a number before the colon: blanks around it and a plus sign are accepted, brackets
// are not. The keyword ignores case, and without a bar the caption is whatever follows it, hence
// "- the editor". When a number comes twice, the later line wins. An INCLUDE with no caption
// becomes "Screenshot at 1:05", not the description.
INSTANTIATE_TEST_SUITE_P(
    Answers, Annotations,
    ::testing::Values(
        AnnotationCase{"PrefixedFirstLine", QStringLiteral("1: INCLUDE | A dashboard.\n2: SKIP"), 1, true,
                       QStringLiteral("A dashboard.")},
        AnnotationCase{"SkipTakesTheDescription", QStringLiteral("1: INCLUDE | A dashboard.\n2: SKIP"), 2,
                       false, QStringLiteral("the description")},
        AnnotationCase{"NoBarKeepsTheRest", QStringLiteral("1: include - the editor"), 1, true,
                       QStringLiteral("- the editor")},
        AnnotationCase{"KeyIsTrimmed", QStringLiteral("1 : INCLUDE | x"), 1, true, QStringLiteral("x")},
        AnnotationCase{"BracketedKeyIgnored", QStringLiteral("[1]: INCLUDE | x"), 1, false,
                       QStringLiteral("the description")},
        AnnotationCase{"LaterLineWins", QStringLiteral("2: INCLUDE | first\n2: INCLUDE | second"), 2, true,
                       QStringLiteral("second")},
        AnnotationCase{"EmptyIncludeGetsTheFallback", QStringLiteral("1: INCLUDE"), 1, true,
                       QStringLiteral("Screenshot at 1:05")},
        AnnotationCase{"CarriageReturnsAndTabs", QStringLiteral("\t1:\tINCLUDE |  spaced \t\r\n2: SKIP\r\n"),
                       1, true, QStringLiteral("spaced")},
        AnnotationCase{"MissingLineSkips", QStringLiteral("2: INCLUDE | x"), 1, false,
                       QStringLiteral("the description")},
        AnnotationCase{"SignedKey", QStringLiteral("+1: INCLUDE | x"), 1, true, QStringLiteral("x")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisualWalkPrompts, SkipWithoutDescriptionUsesTheFallback)
{
    EXPECT_EQ(VisualWalkPrompts::decideAnnotation(QStringLiteral("SKIP"), QString(), QStringLiteral("2:00"))
                  .caption,
              QStringLiteral("Screenshot at 2:00"));
}

TEST(VisualWalkPrompts, AnnotationPromptAndLimits)
{
    const QStringList entries{
        VisualWalkPrompts::annotationEntry(1, QStringLiteral("0:12"), QStringLiteral("A chart"), QString()),
        VisualWalkPrompts::annotationEntry(2, QStringLiteral("1:00"), QStringLiteral("Code"),
                                           QString(250, QLatin1Char('t')))};
    // Missing speech becomes a placeholder. The entry ends its own last line, so entries can be
    // joined without a separator.
    EXPECT_EQ(
        entries[0],
        QStringLiteral("[1] at 0:12\nScreenshot shows : \"A chart\"\nBeing said       : \"(no speech at "
                       "this moment)\"\n"));
    EXPECT_TRUE(
        entries[1].contains(QStringLiteral("\"") + QString(200, QLatin1Char('t')) + QStringLiteral("\"\n")));
    const QString prompt = VisualWalkPrompts::annotationPrompt(QStringLiteral("Roadmap"), entries);
    EXPECT_TRUE(prompt.endsWith(
        QStringLiteral("Meeting topic: \"Roadmap\"\n\n") + entries[0] + entries[1] +
        QStringLiteral("\nRespond with exactly 2 line(s) in the same format. No preamble, no extra "
                       "lines.")));
    // One screenshot more adds 100 tokens here: 700 for four, 800 for five.
    EXPECT_EQ(VisualWalkPrompts::annotationMaxTokens(5), 800);
    EXPECT_EQ(VisualWalkPrompts::annotationMaxTokens(4), 700);
    // The indices count from 0 and the message from 1, so 12 to 12 of 13 reads "13–13 of 13". A
    // single chunk gives no message.
    EXPECT_EQ(VisualWalkPrompts::annotationChunkStatus(12, 12, 13, 2),
              QStringLiteral("Analysing screenshots 13–13 of 13…"));
    EXPECT_EQ(VisualWalkPrompts::annotationChunkStatus(0, 11, 12, 1), QString());
}

TEST(VisualWalkPrompts, MeetingTopicPicksByPresence)
{
    // An empty first value that is present still wins over the notes; only std::nullopt passes the
    // choice on.
    EXPECT_EQ(VisualWalkPrompts::meetingTopic(QString(), QStringLiteral("notes"), QStringLiteral("t")),
              QString());
    EXPECT_EQ(VisualWalkPrompts::meetingTopic(std::nullopt, QStringLiteral("a\nb"), QStringLiteral("t")),
              QStringLiteral("a b"));
    EXPECT_EQ(VisualWalkPrompts::meetingTopic(std::nullopt, std::nullopt, QString(310, QLatin1Char('x'))),
              QString(300, QLatin1Char('x')));
}

TEST(VisualWalkPrompts, MeetingContentIsCutAt3000)
{
    // One character over the limit. The mark comes after the 3000 kept characters, so the result
    // is longer than 3000; a text of exactly 3000 stays unmarked.
    EXPECT_EQ(VisualWalkPrompts::meetingContent(std::nullopt, QString(3001, QLatin1Char('n')), QString()),
              QString(3000, QLatin1Char('n')) + QStringLiteral("\n…(truncated)"));
    EXPECT_EQ(VisualWalkPrompts::meetingContent(std::nullopt, QString(3000, QLatin1Char('n')), QString()),
              QString(3000, QLatin1Char('n')));
    EXPECT_EQ(VisualWalkPrompts::meetingContent(QStringLiteral("brief"), QStringLiteral("notes"), QString()),
              QStringLiteral("OVERVIEW:\nbrief\n\nDETAILED NOTES:\nnotes"));
    // Here an empty brief counts as absent, unlike in meetingTopic(), and the spoken text stands
    // without a heading.
    EXPECT_EQ(VisualWalkPrompts::meetingContent(QString(), std::nullopt, QStringLiteral("spoken")),
              QStringLiteral("spoken"));
}

// The header's date is the month, day and year without the weekday, in the locale's order.
TEST(VisualWalkPrompts, HeaderWithAndWithoutParticipants)
{
    // Holds the default locale, which the whole process shares. The EXPECT checks do not leave the
    // test, so the restore at the end is reached; a failing ASSERT would skip it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate date(2026, 3, 14);
    EXPECT_EQ(VisualWalkPrompts::meetingHeader(QStringLiteral("Sync"), date, QStringLiteral("5:00"), {},
                                               QStringLiteral("C")),
              QStringLiteral("MEETING : Sync\nDATE    : March 14, 2026  ·  5:00\n\nC"));
    // The empty name is dropped, and with no names the whole PARTICIPANTS line goes.
    EXPECT_EQ(VisualWalkPrompts::meetingHeader(
                  QStringLiteral("Sync"), date, QStringLiteral("5:00"),
                  {QStringLiteral("Speaker 1"), QString(), QStringLiteral("Dana")}, QStringLiteral("C")),
              QStringLiteral(
                  "MEETING : Sync\nDATE    : March 14, 2026  ·  5:00\n\nPARTICIPANTS: Speaker 1, Dana\n\nC"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(VisualWalkPrompts::headerDateText(date), QString::fromUtf8("14. März 2026"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(VisualWalkPrompts::headerDateText(date), QStringLiteral("14 March 2026"));
    QLocale::setDefault(previous);
}

TEST(VisualWalkPrompts, ArticlePrompts)
{
    // Image tags count from 0, while annotation entries count from 1.
    const QString withShots = VisualWalkPrompts::articlePrompt(
        QStringLiteral("HEADER"), {{QStringLiteral("0:12"), QStringLiteral("A chart")},
                                   {QStringLiteral("1:00"), QStringLiteral("Code")}});
    EXPECT_TRUE(withShots.contains(
        QStringLiteral("HEADER\n\nSCREENSHOTS — each is a key moment from the meeting (place each "
                       "tag exactly once):\n<<IMAGE:0>> — 0:12\n\"A chart\"\n\n<<IMAGE:1>> — "
                       "1:00\n\"Code\"\n\nWRITING RULES:\n1. `# Title`")));
    EXPECT_TRUE(
        withShots.contains(QStringLiteral("place each tag (<<IMAGE:0>>, <<IMAGE:1>>) on its own line")));
    EXPECT_TRUE(
        withShots.contains(QStringLiteral("\n9. ~680 words (tags excluded from word count)\n10. Tone:")));
    EXPECT_TRUE(withShots.endsWith(QStringLiteral("the reader should feel they were in the room")));

    const QString without = VisualWalkPrompts::articlePrompt(QStringLiteral("HEADER"), {});
    // The header and the rules are joined directly, so any line break between them has to come
    // from the rules.
    EXPECT_EQ(without, QStringLiteral(
                           "Write a polished, magazine-style blog post recounting this meeting.\n\nHEADER") +
                           VisualWalkPrompts::rulesWithoutScreenshots());
    EXPECT_TRUE(without.endsWith(QStringLiteral("\n- 380–500 words total")));

    EXPECT_EQ(VisualWalkPrompts::articleMaxTokens(5), 1600);
    EXPECT_EQ(VisualWalkPrompts::articleMaxTokens(4), 1500);
}

} // namespace
