/*
 * Checks how Markdown text becomes display blocks, in three steps: one line to one block, a whole
 * text to a list of blocks, and the space above a block given the one before it. The steps are
 * tables of named cases run by one parameterized test apiece. The first two compare blocks through
 * describe(), which turns them into text, so a failure prints both sides readably; the spacing
 * test compares plain numbers.
 */
#include "MarkdownBlockParser.h"

#include <gtest/gtest.h>
#include <optional>

using namespace corvinta;

namespace {

// Puts kind, text, level and checked state into one string, so a difference in one of them fails
// the comparison. A nested bullet reads bullet("two", level=1, checked=0).
std::string describe(const MarkdownBlock& block)
{
    // Indexed by the block's kind, so the order has to match the order of the kinds; a new kind
    // needs its name at the same place, or the lookup gives a wrong name or runs past the end.
    static const char* const names[] = {"h1",         "h2",        "h3",      "bullet", "checkbox",
                                        "blockquote", "paragraph", "divider", "blank"};
    return std::string(names[block.kind]) + "(\"" + block.text.toStdString() +
           "\", level=" + std::to_string(block.level) + ", checked=" + (block.checked ? "1" : "0") + ")";
}

// Joins the blocks in order, so a missing, extra or swapped block changes the result. An empty
// list gives an empty string.
std::string describe(const QList<MarkdownBlock>& blocks)
{
    std::string out;
    for (const MarkdownBlock& block : blocks)
        out += describe(block) + " ";
    return out;
}

} // namespace

// ---- one line ----

struct ClassifyCase
{
    // Becomes the end of the test's name, so it must be unique within the table and made of
    // letters and digits.
    const char* name;
    QString line;
    MarkdownBlock block;
};

class Classify : public ::testing::TestWithParam<ClassifyCase>
{
};

TEST_P(Classify, OneLineToOneBlock)
{
    const ClassifyCase& c = GetParam();
    EXPECT_EQ(describe(MarkdownBlockParser::classify(c.line)), describe(c.block));
}

// A bullet's level is its leading spaces divided by two, rounded down: three spaces give 1, four
// give 2, and a tab counts as none. Just one space after a marker belongs to it, so "#  Two" keeps
// a space in its text. A marker that lacks its space or its text falls through to a simpler kind:
// "#" is a paragraph, and "- [ ] " loses its last space and becomes a bullet with the text "[ ]".
// A divider is exactly three equal signs, apart from outer blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, Classify,
    ::testing::Values(
        ClassifyCase{"Empty", u""_qs, MarkdownBlock::blank()},
        ClassifyCase{"SpacesAndTabs", u" \t  "_qs, MarkdownBlock::blank()},
        ClassifyCase{"Heading1", u"# Title"_qs, MarkdownBlock::h1(u"Title"_qs)},
        ClassifyCase{"Heading2", u"## Decisions"_qs, MarkdownBlock::h2(u"Decisions"_qs)},
        ClassifyCase{"Heading3", u"### Owners"_qs, MarkdownBlock::h3(u"Owners"_qs)},
        ClassifyCase{"IndentedHeading", u"   ## Late"_qs, MarkdownBlock::h2(u"Late"_qs)},
        ClassifyCase{"FourHashesIsText", u"#### Deep"_qs, MarkdownBlock::paragraph(u"#### Deep"_qs)},
        ClassifyCase{"HashWithoutSpace", u"#hashtag"_qs, MarkdownBlock::paragraph(u"#hashtag"_qs)},
        ClassifyCase{"HashAlone", u"#"_qs, MarkdownBlock::paragraph(u"#"_qs)},
        ClassifyCase{"HeadingKeepsSecondSpace", u"#  Two"_qs, MarkdownBlock::h1(u" Two"_qs)},
        ClassifyCase{"DividerHyphens", u"---"_qs, MarkdownBlock::divider()},
        ClassifyCase{"DividerAsterisks", u"  ***  "_qs, MarkdownBlock::divider()},
        ClassifyCase{"DividerUnderscores", u"___"_qs, MarkdownBlock::divider()},
        ClassifyCase{"FourHyphensIsText", u"----"_qs, MarkdownBlock::paragraph(u"----"_qs)},
        ClassifyCase{"TripleStarWordIsText", u"***word***"_qs, MarkdownBlock::paragraph(u"***word***"_qs)},
        ClassifyCase{"SpacedHyphensAreABullet", u"- - -"_qs, MarkdownBlock::bullet(u"- -"_qs, 0)},
        ClassifyCase{"Unchecked", u"- [ ] Write notes"_qs, MarkdownBlock::checkbox(u"Write notes"_qs, false)},
        ClassifyCase{"Checked", u"- [x] Ship it"_qs, MarkdownBlock::checkbox(u"Ship it"_qs, true)},
        ClassifyCase{"CheckedUpperCase", u"- [X] Ship it"_qs, MarkdownBlock::checkbox(u"Ship it"_qs, true)},
        ClassifyCase{"EmptyCheckboxIsABullet", u"- [ ] "_qs, MarkdownBlock::bullet(u"[ ]"_qs, 0)},
        ClassifyCase{"StarCheckboxIsABullet", u"* [ ] Later"_qs, MarkdownBlock::bullet(u"[ ] Later"_qs, 0)},
        ClassifyCase{"IndentedCheckboxHasNoLevel", u"    - [ ] Nested"_qs,
                     MarkdownBlock::checkbox(u"Nested"_qs, false)},
        ClassifyCase{"BulletHyphen", u"- item"_qs, MarkdownBlock::bullet(u"item"_qs, 0)},
        ClassifyCase{"BulletStar", u"* item"_qs, MarkdownBlock::bullet(u"item"_qs, 0)},
        ClassifyCase{"BulletDot", u"\u2022 item"_qs, MarkdownBlock::bullet(u"item"_qs, 0)},
        ClassifyCase{"OneSpaceLevel0", u" - one"_qs, MarkdownBlock::bullet(u"one"_qs, 0)},
        ClassifyCase{"TwoSpacesLevel1", u"  - two"_qs, MarkdownBlock::bullet(u"two"_qs, 1)},
        ClassifyCase{"ThreeSpacesLevel1", u"   - three"_qs, MarkdownBlock::bullet(u"three"_qs, 1)},
        ClassifyCase{"FourSpacesLevel2", u"    - four"_qs, MarkdownBlock::bullet(u"four"_qs, 2)},
        ClassifyCase{"TabLevel0", u"\t- tab"_qs, MarkdownBlock::bullet(u"tab"_qs, 0)},
        ClassifyCase{"TextAfterPrefixNotTrimmedAgain", u"-  two spaces"_qs,
                     MarkdownBlock::bullet(u" two spaces"_qs, 0)},
        ClassifyCase{"Quote", u"> quoted"_qs, MarkdownBlock::blockquote(u"quoted"_qs)},
        ClassifyCase{"QuoteWithoutSpace", u">quoted"_qs, MarkdownBlock::paragraph(u">quoted"_qs)},
        ClassifyCase{"NumberedItemIsText", u"1. First"_qs, MarkdownBlock::paragraph(u"1. First"_qs)},
        ClassifyCase{"ParagraphTrimmed", u"  \u00A0plain text\u2003 "_qs,
                     MarkdownBlock::paragraph(u"plain text"_qs)},
        ClassifyCase{"HtmlLookingIsText", u"<h1>Title</h1>"_qs,
                     MarkdownBlock::paragraph(u"<h1>Title</h1>"_qs)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- whole texts ----

struct ParseCase
{
    const char* name;
    QString text;
    // Expected blocks in text order, with the blanks that remain after runs are collapsed and the
    // edges dropped.
    QList<MarkdownBlock> blocks;
};

class Parse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(Parse, TextToBlocks)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(describe(MarkdownBlockParser::parse(c.text)), describe(c.blocks));
}

// Here "\r" and "\n" are separate line breaks, so "one\r\ntwo" holds an empty line and gives a
// blank between the two paragraphs. Several empty lines in a row leave one blank, and those at the
// start or end leave none, so a text of nothing but empty lines gives an empty list. Markers are
// read once per line: after "> " the "# " is plain text, and inline marks such as "**" stay in the
// paragraph.
INSTANTIATE_TEST_SUITE_P(
    Texts, Parse,
    ::testing::Values(
        ParseCase{"Empty", u""_qs, {}}, ParseCase{"OnlyEmptyLinesAndSpaces", u"\n  \n\t\n\n"_qs, {}},
        ParseCase{"BlankRunsCollapse",
                  u"one\n\n\n\ntwo"_qs,
                  {MarkdownBlock::paragraph(u"one"_qs), MarkdownBlock::blank(),
                   MarkdownBlock::paragraph(u"two"_qs)}},
        ParseCase{"EdgeBlanksDropped", u"\n\nmiddle\n\n"_qs, {MarkdownBlock::paragraph(u"middle"_qs)}},
        ParseCase{"CrLfCountsTwice",
                  u"one\r\ntwo\r\nthree"_qs,
                  {MarkdownBlock::paragraph(u"one"_qs), MarkdownBlock::blank(),
                   MarkdownBlock::paragraph(u"two"_qs), MarkdownBlock::blank(),
                   MarkdownBlock::paragraph(u"three"_qs)}},
        ParseCase{"EveryLineBreakCharacter",
                  u"a\u000Bb\u000Cc\rd\u0085e\u2028f\u2029g"_qs,
                  {MarkdownBlock::paragraph(u"a"_qs), MarkdownBlock::paragraph(u"b"_qs),
                   MarkdownBlock::paragraph(u"c"_qs), MarkdownBlock::paragraph(u"d"_qs),
                   MarkdownBlock::paragraph(u"e"_qs), MarkdownBlock::paragraph(u"f"_qs),
                   MarkdownBlock::paragraph(u"g"_qs)}},
        ParseCase{"NestedOutline",
                  u"# Weekly sync\n## Decisions\n- Budget\n  - Travel\n    - Hotels\n- [x] Ship it\n"
                  "- [ ] Follow up\n> Keep it simple\n---\nOwner: **design** team"_qs,
                  {MarkdownBlock::h1(u"Weekly sync"_qs), MarkdownBlock::h2(u"Decisions"_qs),
                   MarkdownBlock::bullet(u"Budget"_qs, 0), MarkdownBlock::bullet(u"Travel"_qs, 1),
                   MarkdownBlock::bullet(u"Hotels"_qs, 2), MarkdownBlock::checkbox(u"Ship it"_qs, true),
                   MarkdownBlock::checkbox(u"Follow up"_qs, false),
                   MarkdownBlock::blockquote(u"Keep it simple"_qs), MarkdownBlock::divider(),
                   MarkdownBlock::paragraph(u"Owner: **design** team"_qs)}},
        ParseCase{"BlockSyntaxInsideABlockStaysText",
                  u"> # not a heading"_qs,
                  {MarkdownBlock::blockquote(u"# not a heading"_qs)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- spacing ----

struct SpaceCase
{
    const char* name;
    MarkdownBlock block;
    // Empty when the block is the first of its text.
    std::optional<MarkdownBlock> previous;
    double space;
};

class SpaceAbove : public ::testing::TestWithParam<SpaceCase>
{
};

TEST_P(SpaceAbove, FollowsThePreviousBlock)
{
    const SpaceCase& c = GetParam();
    // The parser takes the previous block as a pointer, with null for none, so the optional is
    // unwrapped here. The pointer refers to the test parameter, which outlives the call.
    EXPECT_EQ(MarkdownBlockParser::spaceAbove(c.block, c.previous ? &*c.previous : nullptr), c.space);
}

// Sample blocks for the table below. Their texts are arbitrary, as the expected spaces differ by
// the kinds of the two blocks.
const MarkdownBlock kP = MarkdownBlock::paragraph(u"p"_qs);
const MarkdownBlock kB = MarkdownBlock::bullet(u"b"_qs, 0);
const MarkdownBlock kC = MarkdownBlock::checkbox(u"c"_qs, false);
const MarkdownBlock kQ = MarkdownBlock::blockquote(u"q"_qs);
const MarkdownBlock kH1 = MarkdownBlock::h1(u"h"_qs);
const MarkdownBlock kH2 = MarkdownBlock::h2(u"h"_qs);
const MarkdownBlock kH3 = MarkdownBlock::h3(u"h"_qs);

// The previous block matters as much as the block itself: an h2 gets 16 after a bullet but 6 after
// an h1, and 0 at the top. Bullets and checkboxes count as one list, 3 apart, and a list begins
// with 6. Paragraphs and quotes get 4 below a heading, 0 below a blank or divider and otherwise 8.
// Being first does not always mean 0: a first paragraph still gets 8 and a first divider 16.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SpaceAbove,
    ::testing::Values(SpaceCase{"FirstH1", kH1, std::nullopt, 0}, SpaceCase{"H1AfterParagraph", kH1, kP, 20},
                      SpaceCase{"FirstH2", kH2, std::nullopt, 0}, SpaceCase{"H2AfterH1", kH2, kH1, 6},
                      SpaceCase{"H2AfterBullet", kH2, kB, 16}, SpaceCase{"FirstH3", kH3, std::nullopt, 0},
                      SpaceCase{"H3AfterH1", kH3, kH1, 10}, SpaceCase{"BulletAfterCheckbox", kB, kC, 3},
                      SpaceCase{"CheckboxAfterBullet", kC, kB, 3},
                      SpaceCase{"FirstBullet", kB, std::nullopt, 6},
                      SpaceCase{"BulletAfterParagraph", kB, kP, 6}, SpaceCase{"ParagraphAfterH2", kP, kH2, 4},
                      SpaceCase{"QuoteAfterH3", kQ, kH3, 4},
                      SpaceCase{"ParagraphAfterBlank", kP, MarkdownBlock::blank(), 0},
                      SpaceCase{"ParagraphAfterDivider", kP, MarkdownBlock::divider(), 0},
                      SpaceCase{"FirstParagraph", kP, std::nullopt, 8},
                      SpaceCase{"ParagraphAfterParagraph", kP, kP, 8},
                      SpaceCase{"QuoteAfterBullet", kQ, kB, 8},
                      SpaceCase{"FirstDivider", MarkdownBlock::divider(), std::nullopt, 16},
                      SpaceCase{"DividerAfterH1", MarkdownBlock::divider(), kH1, 16},
                      SpaceCase{"BlankAfterParagraph", MarkdownBlock::blank(), kP, 0}),
    [](const auto& info) { return std::string(info.param.name); });
