/*
 * Checks how parseInline turns one line of Markdown into styled runs, how inlineMarkdown renders
 * such a line as rich text, and which addresses isOpenableLink accepts. The expected runs come
 * from small builders, and both sides are flattened to a string before comparison, so a mismatch
 * in text, style, link or run boundary shows as readable text. Very long inputs are compared by
 * their joined text and by counts of styled runs instead, since listing their runs would be
 * impractical. The tables drive parameterised tests, whose case names become part of the test
 * names.
 */
#include "MarkdownInlineParser.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace corvinta;

// ---- inline emphasis ----

namespace {

// The builders that follow fill in the text and then set just what they are named for; the other
// flags and the link stay at InlineRun's defaults.
InlineRun plain(QString text)
{
    return InlineRun{std::move(text)};
}
InlineRun strong(QString text)
{
    InlineRun run{std::move(text)};
    run.strong = true;
    return run;
}
InlineRun em(QString text)
{
    InlineRun run{std::move(text)};
    run.emphasis = true;
    return run;
}
InlineRun strongEm(QString text)
{
    InlineRun run = strong(std::move(text));
    run.emphasis = true;
    return run;
}
InlineRun strike(QString text)
{
    InlineRun run{std::move(text)};
    run.strikethrough = true;
    return run;
}
InlineRun code(QString text)
{
    InlineRun run{std::move(text)};
    run.code = true;
    return run;
}
// The expected address passes through QUrl as well, so describe() prints both sides in the form
// QUrl::toString gives.
InlineRun link(QString text, const char* address)
{
    InlineRun run{std::move(text)};
    run.link = QUrl(QString::fromUtf8(address));
    return run;
}

// Flattens runs to one string with the flags in a fixed order, so equal runs give equal strings.
// For "***both***" the result is [strong em "both"]. Each run has its own brackets, so the same
// text split differently does not compare equal.
std::string describe(const QList<InlineRun>& runs)
{
    std::string out;
    for (const InlineRun& run : runs) {
        out += "[";
        if (run.strong)
            out += "strong ";
        if (run.emphasis)
            out += "em ";
        if (run.strikethrough)
            out += "strike ";
        if (run.code)
            out += "code ";
        if (!run.link.isEmpty())
            out += "link=" + run.link.toString().toStdString() + " ";
        out += "\"" + run.text.toStdString() + "\"]";
    }
    return out;
}

} // namespace

// One row of the table. GoogleTest puts the name into the test's name, so names must be unique
// within the suite and hold only letters, digits and underscores.
struct InlineCase
{
    const char* name;
    QString text;
    QList<InlineRun> runs;
};

class Inline : public ::testing::TestWithParam<InlineCase>
{
};

TEST_P(Inline, EmphasisRuns)
{
    const InlineCase& c = GetParam();
    // The run boundaries count too: "*a **b** c*" must give exactly three runs, with "a " and " c"
    // in emphasis and "b" in both styles.
    EXPECT_EQ(describe(parseInline(c.text)), describe(c.runs));
}

// Two rules recur in these rows. Markers without a partner stay as typed: in "**one*" the single
// closing star pairs with the nearer opening one, and the outer star remains text. A refused
// address costs the link but not its label: "[click](javascript:alert(1))" gives plain "click",
// with the inner parentheses counted as part of the address, so no stray ")" is left behind.
INSTANTIATE_TEST_SUITE_P(
    Texts, Inline,
    ::testing::Values(
        InlineCase{"Plain", u"just words"_qs, {plain(u"just words"_qs)}},
        InlineCase{"WhiteSpaceKept", u"  two  spaces "_qs, {plain(u"  two  spaces "_qs)}},
        InlineCase{"StrongAndEmphasis",
                   u"**bold** and *it*"_qs,
                   {strong(u"bold"_qs), plain(u" and "_qs), em(u"it"_qs)}},
        InlineCase{"Underscores", u"__bold__ _it_"_qs, {strong(u"bold"_qs), plain(u" "_qs), em(u"it"_qs)}},
        InlineCase{"TripleMarkers", u"***both***"_qs, {strongEm(u"both"_qs)}},
        InlineCase{"Nested", u"*a **b** c*"_qs, {em(u"a "_qs), strongEm(u"b"_qs), em(u" c"_qs)}},
        InlineCase{"UnclosedStrong", u"**unclosed"_qs, {plain(u"**unclosed"_qs)}},
        InlineCase{"UnclosedEmphasis", u"an *open marker"_qs, {plain(u"an *open marker"_qs)}},
        InlineCase{"UnbalancedCounts", u"**one*"_qs, {plain(u"*"_qs), em(u"one"_qs)}},
        InlineCase{"SpacedStarsAreText", u"2 * 3 * 4"_qs, {plain(u"2 * 3 * 4"_qs)}},
        InlineCase{"IntrawordUnderscores", u"snake_case_name"_qs, {plain(u"snake_case_name"_qs)}},
        InlineCase{"Strikethrough", u"~~gone~~ now"_qs, {strike(u"gone"_qs), plain(u" now"_qs)}},
        InlineCase{"CodeSpanKeepsMarkers",
                   u"run `make *all*` now"_qs,
                   {plain(u"run "_qs), code(u"make *all*"_qs), plain(u" now"_qs)}},
        InlineCase{"UnmatchedBacktick", u"a ` b"_qs, {plain(u"a ` b"_qs)}},
        InlineCase{"BackslashEscapes", u"\\*not\\* \\[x\\]"_qs, {plain(u"*not* [x]"_qs)}},
        InlineCase{"HttpsLink",
                   u"see [the site](https://example.org/a?b=1)"_qs,
                   {plain(u"see "_qs), link(u"the site"_qs, "https://example.org/a?b=1")}},
        InlineCase{"EmphasisInsideLink",
                   u"[**big** deal](http://example.org)"_qs,
                   {[] {
                        // A change of style inside a link splits it, so "big" and " deal" are
                        // separate runs that carry the same address.
                        InlineRun run = link(u"big"_qs, "http://example.org");
                        run.strong = true;
                        return run;
                    }(),
                    link(u" deal"_qs, "http://example.org")}},
        InlineCase{"Autolink",
                   u"<https://example.org>"_qs,
                   {link(u"https://example.org"_qs, "https://example.org")}},
        InlineCase{"JavascriptLinkRefused", u"[click](javascript:alert(1))"_qs, {plain(u"click"_qs)}},
        InlineCase{
            "JavascriptAutolinkRefused", u"<javascript:alert(1)>"_qs, {plain(u"javascript:alert(1)"_qs)}},
        InlineCase{"FileLinkRefused", u"[passwords](file:///etc/passwd)"_qs, {plain(u"passwords"_qs)}},
        InlineCase{"RelativeLinkRefused", u"[here](notes.md)"_qs, {plain(u"here"_qs)}},
        InlineCase{"BracketsWithoutAddress", u"[not a link] (x)"_qs, {plain(u"[not a link] (x)"_qs)}},
        InlineCase{"HtmlTagsAreText",
                   u"<b>bold</b> <img src=x onerror=alert(1)>"_qs,
                   {plain(u"<b>bold</b> <img src=x onerror=alert(1)>"_qs)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- hostile texts ----

namespace {

// Reserves the full length up front, so the long inputs grow without reallocating. Zero
// repetitions give an empty string.
QString repeated(const QString& piece, int times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Drops styles and boundaries, so the check holds however the parser divides the text into runs.
QString joinedText(const QList<InlineRun>& runs)
{
    QString out;
    for (const InlineRun& run : runs)
        out += run.text;
    return out;
}

} // namespace

// Thousands of nested links in one line of a meeting file: the parser nests 32 links deep and
// keeps deeper brackets as typed, instead of recursing once per bracket until the stack ends.
TEST(HostileInline, NestedLinksStopAtTheNestingLimit)
{
    const int depth = 6000; // 32 KB and more
    const QString address = u"https://a.example/"_qs;
    const QString text = repeated(u"["_qs, depth) + u"x"_qs + repeated(u"]("_qs + address + u")"_qs, depth);
    // Each closing piece is 21 characters, so the input is 6000 + 1 + 6000 * 21 = 132001
    // characters long. The check keeps the input large if the depth or the address is edited.
    ASSERT_GT(text.size(), 32 * 1024);
    const QList<InlineRun> runs = parseInline(text);
    // 6000 - 32 = 5968 brackets stay literal on each side of the "x".
    const int literal = depth - 32;
    EXPECT_EQ(joinedText(runs),
              repeated(u"["_qs, literal) + u"x"_qs + repeated(u"]("_qs + address + u")"_qs, literal));
    // The 32 links are the outermost ones, so the literal brackets lie inside them and carry the
    // address too. Emphasis, tested next, keeps its innermost pairs instead.
    for (const InlineRun& run : runs)
        EXPECT_EQ(run.link, QUrl(address));
    // At the limit itself every bracket is a link.
    const QString atLimit = repeated(u"["_qs, 32) + u"x"_qs + repeated(u"]("_qs + address + u")"_qs, 32);
    // A run holds a single link, so 32 nested links to one address come out as one run, "x".
    EXPECT_EQ(describe(parseInline(atLimit)), describe({link(u"x"_qs, "https://a.example/")}));
}

// Emphasis nests 32 deep as well: the innermost 32 pairs are emphasis, and the markers of the
// pairs around them stay as text.
TEST(HostileInline, NestedEmphasisStopsAtTheNestingLimit)
{
    const int depth = 20000;
    const QString text = repeated(u"*a "_qs, depth) + u"b"_qs + repeated(u" c*"_qs, depth);
    const QList<InlineRun> runs = parseInline(text);
    // The 20000 - 32 = 19968 outer openers keep their stars; the 32 inner pairs lose theirs in the
    // expected text.
    const QString outside = repeated(u"*a "_qs, depth - 32);
    EXPECT_EQ(joinedText(runs), outside + repeated(u"a "_qs, 32) + u"b"_qs + repeated(u" c"_qs, 32) +
                                    repeated(u" c*"_qs, depth - 32));
    // Stops here on an empty list, because first() needs an element.
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_FALSE(runs.first().emphasis);
    const QString shallow = repeated(u"*a "_qs, 32) + u"b"_qs + repeated(u" c*"_qs, 32);
    const QList<InlineRun> shallowRuns = parseInline(shallow);
    EXPECT_EQ(joinedText(shallowRuns), repeated(u"a "_qs, 32) + u"b"_qs + repeated(u" c"_qs, 32));
    // all_of is true for an empty list, so this relies on the text comparison before it to show
    // that there are runs.
    EXPECT_TRUE(
        std::all_of(shallowRuns.begin(), shallowRuns.end(), [](const InlineRun& r) { return r.emphasis; }));
}

// Long lines of markers, brackets and backticks: each is read whole, with the runs a short line
// of the same kind gives. (Their speed is measured in bench/ui.)
struct HostileCase
{
    const char* name;
    QString piece;
    int times;
    QString expectedPiece; // what each piece reads as; the emphasis count is checked apart
    int emphasised;        // runs in emphasis
    int strongRuns;        // runs in strong emphasis
};

class HostileLines : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileLines, ReadWholeAsShortLinesAre)
{
    const HostileCase& c = GetParam();
    const QList<InlineRun> runs = parseInline(repeated(c.piece, c.times));
    EXPECT_EQ(joinedText(runs), repeated(c.expectedPiece, c.times));
    // Counts runs, not characters or nesting levels. "*a*a" repeated 20000 times alternates
    // emphasised and plain runs, giving 20000 in emphasis, while "*_a_* " has two nested pairs but
    // adds one run per piece.
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const InlineRun& r) { return r.emphasis; }),
              c.emphasised);
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const InlineRun& r) { return r.strong; }),
              c.strongRuns);
}

// The inputs are 60000 to 84000 characters long. Where both counts are 0, the expected piece
// equals the typed one: nothing pairs up, and no marker may be lost.
INSTANTIATE_TEST_SUITE_P(
    Lines, HostileLines,
    ::testing::Values(HostileCase{"StarsAlone", u"*"_qs, 80000, u"*"_qs, 0, 0},
                      HostileCase{"OpenersOnly", u"*a "_qs, 27000, u"*a "_qs, 0, 0},
                      HostileCase{"ClosersOnly", u"a* "_qs, 27000, u"a* "_qs, 0, 0},
                      HostileCase{"AlternatingPairs", u"*a*a"_qs, 20000, u"aa"_qs, 20000, 0},
                      HostileCase{"StrongPairs", u"**a** "_qs, 14000, u"a "_qs, 0, 14000},
                      HostileCase{"NestedPairs", u"*_a_* "_qs, 10000, u"a "_qs, 10000, 0},
                      HostileCase{"MixedClosersOnly", u"a_* "_qs, 20000, u"a_* "_qs, 0, 0},
                      HostileCase{"OpenBrackets", u"["_qs, 80000, u"["_qs, 0, 0},
                      HostileCase{"BracketsWithoutAddress", u"[a]"_qs, 27000, u"[a]"_qs, 0, 0},
                      HostileCase{"UnclosedAddresses", u"[a](<b"_qs, 14000, u"[a](<b"_qs, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- rich text ----

struct RichCase
{
    const char* name;
    QString text;
    QString html; // between the white-space span's tags
};

class RichText : public ::testing::TestWithParam<RichCase>
{
};

// Typed text must be escaped before the parser's own tags go around it; escaping afterwards would
// turn those tags into text as well. The pre-wrap span keeps repeated spaces, which HTML would
// otherwise collapse.
TEST_P(RichText, EscapedBeforeStyled)
{
    const RichCase& c = GetParam();
    EXPECT_EQ(inlineMarkdown(c.text).toStdString(),
              (u"<span style=\"white-space:pre-wrap\">"_qs + c.html + u"</span>"_qs).toStdString());
}

// The comparison is exact, so the nesting of tags is fixed as well: "***a***" puts <i> inside <b>.
// In an address "&" becomes "&amp;", while %22 stays percent-encoded and so cannot end the href
// attribute.
INSTANTIATE_TEST_SUITE_P(
    Texts, RichText,
    ::testing::Values(
        RichCase{"Plain", u"hello"_qs, u"hello"_qs},
        RichCase{"HtmlLooking", u"<b>x</b> & <script>alert('1')</script>"_qs,
                 u"&lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;"_qs},
        RichCase{"RichTextLooking",
                 u"<font color=\"red\" size=7>big</font><br/><a href=\"javascript:x\">y</a>"_qs,
                 u"&lt;font color=&quot;red&quot; size=7&gt;big&lt;/font&gt;&lt;br/&gt;&lt;a "
                 "href=&quot;javascript:x&quot;&gt;y&lt;/a&gt;"_qs},
        RichCase{"EntitiesStayLiteral", u"&lt; &amp;"_qs, u"&amp;lt; &amp;amp;"_qs},
        RichCase{"EscapedInsideEmphasis", u"**<i>x</i>**"_qs, u"<b>&lt;i&gt;x&lt;/i&gt;</b>"_qs},
        RichCase{"AllStyles", u"***a*** ~~b~~ `c`"_qs, u"<b><i>a</i></b> <s>b</s> <code>c</code>"_qs},
        RichCase{"LinkAddressEscaped", u"[go](https://example.org/?q=%22x%22&y=1)"_qs,
                 u"<a href=\"https://example.org/?q=%22x%22&amp;y=1\">go</a>"_qs},
        RichCase{"RefusedLinkHasNoTag", u"[go](javascript:alert(document.cookie))"_qs, u"go"_qs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenableLink, OnlyAbsoluteHttpAndHttpsWithAHost)
{
    struct Row
    {
        const char* address;
        bool openable;
    };
    // Each element spells out Row because the loop cannot deduce a type from bare nested braces.
    for (const Row& row :
         {Row{"https://example.org/x", true}, Row{"HTTP://EXAMPLE.ORG", true},
          Row{"javascript:alert(1)", false}, Row{"JavaScript://example.org/%0Aalert(1)", false},
          Row{"file:///etc/passwd", false}, Row{"data:text/html,hi", false},
          Row{"mailto:a@example.org", false}, Row{"https:///nohost", false}, Row{"/relative/path", false},
          Row{"", false}}) {
        // The address is added to the message because all rows share this one check.
        EXPECT_EQ(isOpenableLink(QUrl(QString::fromUtf8(row.address))), row.openable) << row.address;
    }
}
