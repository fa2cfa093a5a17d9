/*
 * Checks the helpers that strip reasoning blocks from model text, count and cut by grapheme
 * cluster, and count words. Each cleaning row goes through both cleanPartial and cleanFinal: the
 * partial result keeps the whitespace around the answer, the final one is trimmed. The grapheme
 * functions take and return positions as UTF-16 offsets, while their counts are clusters.
 */
#include "TextUtils.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace corvinta;

struct CleaningCase
{
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    QString raw;
    QString partial;
    QString final;
};

class ModelTextCleaning : public ::testing::TestWithParam<CleaningCase>
{
};

TEST_P(ModelTextCleaning, RemovesReasoningBlocks)
{
    const CleaningCase& c = GetParam();
    EXPECT_EQ(text::cleanPartial(c.raw), c.partial);
    EXPECT_EQ(text::cleanFinal(c.raw), c.final);
}

// A block ends at the nearest closing tag: in shortestSpans a longest match would also swallow the
// b and give "ac".
INSTANTIATE_TEST_SUITE_P(
    Table, ModelTextCleaning,
    ::testing::Values(CleaningCase{"plain", QStringLiteral("  Answer\n"), QStringLiteral("  Answer\n"),
                                   QStringLiteral("Answer")},
                      CleaningCase{"closedBlock", QStringLiteral("<think>plan\nmore</think>\n\nThe answer"),
                                   QStringLiteral("\n\nThe answer"), QStringLiteral("The answer")},
                      CleaningCase{"shortestSpans", QStringLiteral("a<think>x</think>b<think>y</think>c"),
                                   QStringLiteral("abc"), QStringLiteral("abc")},
                      CleaningCase{"unclosedHidesRest", QStringLiteral("Start <think>never closed"),
                                   QStringLiteral("Start "), QStringLiteral("Start")},
                      CleaningCase{"closedThenOpen", QStringLiteral("<think>a</think>Yes <think>b"),
                                   QStringLiteral("Yes "), QStringLiteral("Yes")},
                      CleaningCase{"onlyReasoning", QStringLiteral("<think>\n\n</think>\n\n  \n"),
                                   QStringLiteral("\n\n  \n"), QString()},
                      CleaningCase{"strayClose", QStringLiteral("a</think>b"), QStringLiteral("a</think>b"),
                                   QStringLiteral("a</think>b")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Graphemes, CountAndCutNeverSplitACluster)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one cluster, eight code units
    const QString flag = QStringLiteral("🇩🇪");
    const QString text = QStringLiteral("ab") + family + flag + QStringLiteral("é");
    EXPECT_EQ(text::graphemeCount(text), 5);
    EXPECT_EQ(text::graphemePrefix(text, 3), QStringLiteral("ab") + family);
    EXPECT_EQ(text::graphemePrefix(text, 99), text);
    EXPECT_EQ(text::graphemeCount(QStringLiteral("a\r\nb")), 3);
    // The family ends at offset 2 + 8 = 10. One cluster back from there is 2; two clusters on from
    // 2 pass the family and the four-unit flag, giving 14. Asking for more clusters than exist
    // stops at 0.
    const qsizetype afterFamily = 2 + family.size();
    EXPECT_EQ(text::graphemesBefore(text, afterFamily, 1), 2);
    EXPECT_EQ(text::graphemesAfter(text, 2, 2), afterFamily + flag.size());
    EXPECT_EQ(text::graphemesBefore(text, 1, 5), 0);
}

TEST(WordCount, SplitsOnSpacesOnly)
{
    // Runs of spaces count once, and newlines or tabs do not separate: in the last row
    // "two\nthree" is one word, so the total is 3.
    const std::pair<QString, int> rows[] = {
        {QString(), 0},
        {QStringLiteral("  one two  three "), 3},
        {QStringLiteral("one\ntwo\tthree"), 1},
        {QStringLiteral("  one two\nthree   four "), 3},
    };
    for (const auto& [words, count] : rows)
        EXPECT_EQ(text::wordCount(words), count) << words.toStdString();
}
