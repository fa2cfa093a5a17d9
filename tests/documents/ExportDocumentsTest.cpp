/*
 * Checks the export of a meeting to Markdown and HTML, from the small text converters up to whole
 * documents. The converters are tested first through tables of input and expected text, because
 * the documents are assembled from their output: a failure there usually explains one further
 * down. The image tests write real files to temporary folders and check that only those inside the
 * meeting's own folder are embedded. Dates follow the default QLocale, which is global to the
 * process, so tests that set it also put it back.
 */
#include "ExportService.h"
#include "SampleMeeting.h"
#include "ScreenshotPaths.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace corvinta;
using corvinta::ExportOptions;
using corvinta::ExportService;
using corvinta::MeetingExportData;

namespace {

// One row of the tables for file names, inline formatting and Markdown, which all map one string
// to another.
struct TextCase
{
    const char* name;
    QString input;
    QString expected;
};

// Names each generated test after its row, so a failure shows the case instead of an index.
// GoogleTest needs these names to be unique within a suite and free of spaces and punctuation.
std::string caseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

// ---- file names ---------------------------------------------------------------------------

class SanitizeFilename : public ::testing::TestWithParam<TextCase>
{
};

// The result is the stem only; proposedFileName adds the extension.
TEST_P(SanitizeFilename, ProposesTheStem)
{
    EXPECT_EQ(ExportService::sanitizeFilename(GetParam().input), GetParam().expected);
}

// The order of the steps shows in the results. Blanks go before leading dots, so " ..bashrc" loses
// both, and "Meeting" replaces whatever ends up empty. The cut comes last: 79 letters and two
// spaces are cut at 80 characters, and the one space left at the end stays. Two limits apply, 80
// visible characters and the byte length. For four-byte emoji the bytes decide: 62 make 248, while
// 63 would make 252 and ".pdf" would bring the name to 256.
INSTANTIATE_TEST_SUITE_P(
    Titles, SanitizeFilename,
    ::testing::Values(
        TextCase{"SlashColonQuestion", QStringLiteral("Q3/Q4: plan?"), QStringLiteral("Q3-Q4- plan-")},
        TextCase{"EveryForbiddenCharacter", QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"),
                 QStringLiteral("a-b-c-d-e-f-g-h-i-j")},
        TextCase{"AdjacentForbiddenGiveTwoDashes", QStringLiteral("a//b"), QStringLiteral("a--b")},
        TextCase{"LeadingAndTrailingBlanksAndTabs", QStringLiteral(" \t Weekly sync \t"),
                 QStringLiteral("Weekly sync")},
        TextCase{"ControlCharactersDropped", QStringLiteral("\nSy\x1b[2Jnc\r\n\u0085\x7f"),
                 QStringLiteral("Sy[2Jnc")},
        TextCase{"LeadingDotsDropped", QStringLiteral(" ..bashrc"), QStringLiteral("bashrc")},
        TextCase{"ParentFolder", QStringLiteral(".."), QStringLiteral("Meeting")},
        TextCase{"InnerAndTrailingDotsKept", QStringLiteral("v1.2 notes."), QStringLiteral("v1.2 notes.")},
        TextCase{"Empty", QString(), QStringLiteral("Meeting")},
        TextCase{"OnlyBlanksAndControls", QStringLiteral(" \t\n\x01 "), QStringLiteral("Meeting")},
        // 80 characters of four bytes each: 320 bytes, cut to the 62 whole ones that leave the
        // extension room in 255 bytes.
        TextCase{"BytesLeaveRoomForTheExtension", QStringLiteral("\U0001F600").repeated(80),
                 QStringLiteral("\U0001F600").repeated(62)},
        TextCase{"HundredCharactersKeepEighty", QString(100, QLatin1Char('x')),
                 QString(80, QLatin1Char('x'))},
        TextCase{"EightyIsKept", QString(80, QLatin1Char('y')), QString(80, QLatin1Char('y'))},
        // 79 letters, then a family emoji of seven code units: the cut keeps it whole.
        TextCase{"CutKeepsAnEmojiWhole",
                 QString(79, QLatin1Char('a')) +
                     QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") + QStringLiteral("tail"),
                 QString(79, QLatin1Char('a')) +
                     QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        TextCase{"NothingTrimmedAfterTheCut", QString(79, QLatin1Char('b')) + QStringLiteral("  end"),
                 QString(79, QLatin1Char('b')) + QLatin1Char(' ')}),
    caseName);

TEST(ExportFileNames, ExtensionFollowsTheStem)
{
    // The stem is sanitized on the way, so callers can pass the raw title, even an empty one.
    EXPECT_EQ(ExportService::proposedFileName(QStringLiteral("Q3/Q4: plan?"), corvinta::ExportFormat::Pdf),
              QStringLiteral("Q3-Q4- plan-.pdf"));
    EXPECT_EQ(ExportService::proposedFileName(QString(), corvinta::ExportFormat::Markdown),
              QStringLiteral("Meeting.md"));
    EXPECT_EQ(ExportService::proposedFileName(QString(), corvinta::ExportFormat::Pdf),
              QStringLiteral("Meeting.pdf"));
    // Whatever the title, the name fits a file system's 255 bytes.
    QString wide;
    // Each family takes 18 bytes in UTF-8, so 80 of them, which the character limit alone would
    // allow, would be 1440 bytes. Only the byte limit keeps this name short enough.
    for (int i = 0; i < 200; ++i)
        wide += QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    for (const auto format : {corvinta::ExportFormat::Pdf, corvinta::ExportFormat::Markdown})
        EXPECT_LE(ExportService::proposedFileName(wide, format).toUtf8().size(), 255);
}

// ---- escaping and inline formatting ---------------------------------------------------------

TEST(ExportText, EscapesTheFiveCharacters)
{
    // The ampersands of the new entities must not be escaped again: "<" has to end as "&lt;" and
    // not as "&amp;lt;".
    EXPECT_EQ(ExportService::htmlEscape(QStringLiteral("<a href=\"x\">Tom & Jerry's</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"));
    // Text that already looks like an entity is taken literally, so escaping twice changes the
    // result. A string must pass through here exactly once on its way into the document.
    EXPECT_EQ(ExportService::htmlEscape(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
}

class InlineFormat : public ::testing::TestWithParam<TextCase>
{
};

// Escaping comes first, since otherwise the tags added for the formatting would be escaped too.
// Double asterisks are handled before single ones, or "**bold**" would turn into empty emphasis
// pairs.
TEST_P(InlineFormat, ConvertsOneLine)
{
    EXPECT_EQ(ExportService::inlineFormat(GetParam().input), GetParam().expected);
}

// Delimiters are paired from left to right without looking at the spaces around them. In "a * b
// and *c*" the first and second asterisks form the pair and the third is left as text. "**word"
// has no closing double asterisk, so the emphasis step then takes its two asterisks as an empty
// pair. Code spans do not protect their content: asterisks inside backticks still become emphasis.
INSTANTIATE_TEST_SUITE_P(
    Lines, InlineFormat,
    ::testing::Values(
        TextCase{"Strong", QStringLiteral("a **bold** word"), QStringLiteral("a <strong>bold</strong> word")},
        TextCase{"Emphasis", QStringLiteral("an *italic* word"), QStringLiteral("an <em>italic</em> word")},
        TextCase{"Code", QStringLiteral("run `make`"), QStringLiteral("run <code>make</code>")},
        TextCase{"AllThree", QStringLiteral("**a** *b* `c`"),
                 QStringLiteral("<strong>a</strong> <em>b</em> <code>c</code>")},
        TextCase{"LoneDoubleAsteriskIsAnEmptyEmphasis", QStringLiteral("**word"),
                 QStringLiteral("<em></em>word")},
        TextCase{"UnpairedStopsTheRest", QStringLiteral("a * b and *c*"),
                 QStringLiteral("a <em> b and </em>c*")},
        TextCase{"PairsLeftToRight", QStringLiteral("*a* *b*"), QStringLiteral("<em>a</em> <em>b</em>")},
        TextCase{"MarkupIsEscapedFirst", QStringLiteral("<b>x</b> & **y**"),
                 QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; <strong>y</strong>")},
        TextCase{"EmphasisInsideCode", QStringLiteral("`a*b*`"), QStringLiteral("<code>a<em>b</em></code>")}),
    caseName);

TEST(ExportText, ApplyPatternWithDistinctDelimiters)
{
    // The search continues behind each closed pair, so both complete groups are wrapped. The last
    // "[" has no partner and stays in the output together with its text.
    EXPECT_EQ(ExportService::applyPattern(QStringLiteral("[a] [b] [c"), QStringLiteral("["),
                                          QStringLiteral("]"), QStringLiteral("x")),
              QStringLiteral("<x>a</x> <x>b</x> [c"));
}

// ---- Markdown subset ------------------------------------------------------------------------

class MarkdownToHtml : public ::testing::TestWithParam<TextCase>
{
};

// The input is converted line by line, with an open list or code fence as the state carried from
// one line to the next. The rows therefore cover both ways such a block ends: by a following line
// and by the end of the text.
TEST_P(MarkdownToHtml, Converts)
{
    EXPECT_EQ(ExportService::markdownToHTML(GetParam().input), GetParam().expected);
}

// Empty input still counts as one blank line and gives a "<br>". Prefixes must stand at the very
// start of a line and be followed by a space, which is why "  - nested" and "#No space" become
// paragraphs. Inside a fence the text is only escaped: "*p" keeps its asterisk and "- not a list"
// opens no list. A fence that follows a list closes the list first, so the "<pre>" does not land
// inside the "<ul>".
INSTANTIATE_TEST_SUITE_P(
    Fragments, MarkdownToHtml,
    ::testing::Values(
        TextCase{"EmptyIsOneBlankLine", QString(), QStringLiteral("<br>\n")},
        TextCase{"Paragraph", QStringLiteral("  Hello *there*"),
                 QStringLiteral("<p>  Hello <em>there</em></p>\n")},
        TextCase{"ListClosedAtTheEnd", QStringLiteral("- one\n* two"),
                 QStringLiteral("<ul><li>one</li>\n<li>two</li>\n</ul>\n")},
        TextCase{"ListClosedByParagraph", QStringLiteral("- one\nafter"),
                 QStringLiteral("<ul><li>one</li>\n</ul>\n<p>after</p>\n")},
        TextCase{"IndentedItemIsAParagraph", QStringLiteral("  - nested"),
                 QStringLiteral("<p>  - nested</p>\n")},
        TextCase{"AllHeadingsAreH3", QStringLiteral("# One\n## Two\n### Three"),
                 QStringLiteral("<h3>One</h3>\n<h3>Two</h3>\n<h3>Three</h3>\n")},
        TextCase{"Rules", QStringLiteral("---\n***\n-----"), QStringLiteral("<hr>\n<hr>\n<hr>\n")},
        TextCase{"BlankLines", QStringLiteral("a\n \t \nb"), QStringLiteral("<p>a</p>\n<br>\n<p>b</p>\n")},
        TextCase{"Quote", QStringLiteral("> said **this**"),
                 QStringLiteral("<blockquote>said <strong>this</strong></blockquote>\n")},
        TextCase{"FenceEscapesAndDropsTheLanguage", QStringLiteral("```cpp\nif (a < b && *p) {}\n```\nafter"),
                 QStringLiteral("<pre><code>if (a &lt; b &amp;&amp; *p) {}\n</code></pre>\n<p>after</p>\n")},
        TextCase{"UnclosedFenceClosedAtTheEnd", QStringLiteral("```\n- not a list"),
                 QStringLiteral("<pre><code>- not a list\n</code></pre>\n")},
        TextCase{"FenceAfterListClosesTheList", QStringLiteral("- item\n```\ncode\n```"),
                 QStringLiteral("<ul><li>item</li>\n</ul>\n<pre><code>code\n</code></pre>\n")},
        TextCase{"CaseSensitivePrefixes", QStringLiteral("#No space\n-no space"),
                 QStringLiteral("<p>#No space</p>\n<p>-no space</p>\n")}),
    caseName);

// ---- visual walk in HTML ----------------------------------------------------------------------

class VisualWalkHtml : public ::testing::Test
{
protected:
    // Prepares two images inside the meeting's folder and one two levels above it. The outside
    // file really exists, so when it is refused the reason is its place and not a failed read. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        m_folder = m_dir.filePath(QStringLiteral("screenshots/ABC"));
        QDir().mkpath(m_folder);
        m_jpeg = m_folder + QStringLiteral("/a.jpg");
        ASSERT_TRUE(corvinta::test::writeScreenshot(m_jpeg, corvinta::test::kShotBlue, QStringLiteral("A")));
        // The upper-case suffix is deliberate: the PNG test needs a file whose type is recognised
        // regardless of case.
        m_png = m_folder + QStringLiteral("/b.PNG");
        ASSERT_TRUE(corvinta::test::writeScreenshot(m_png, Qt::red, QStringLiteral("B"), "PNG"));
        m_outside = m_dir.filePath(QStringLiteral("outside.jpg"));
        ASSERT_TRUE(corvinta::test::writeScreenshot(m_outside, Qt::green, QStringLiteral("C")));
    }
    // Passes m_folder as the only folder from which images may be embedded.
    QString html(const QString& document) const
    {
        return ExportService::visualWalkToHTML(document, m_folder);
    }
    // Path and caption go in unescaped, so a test can place quotes, bars or markup in the caption.
    static QString marker(const QString& path, const QString& caption)
    {
        return QStringLiteral("@@VWIMG:") + path + QLatin1Char('|') + caption + QStringLiteral("@@");
    }
    // Builds the data URI from the bytes on disk, so a comparison with it also shows that the
    // image is embedded unchanged and not encoded again.
    static QString dataOf(const QString& path, const char* type)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QStringLiteral("data:") + QLatin1String(type) + QStringLiteral(";base64,") +
               QString::fromLatin1(file.readAll().toBase64());
    }

    // Each test gets its own fixture object and with it a new directory, which is deleted when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_folder, m_jpeg, m_png, m_outside;
};

TEST_F(VisualWalkHtml, MarkerBecomesAFigureBetweenConvertedText)
{
    // The text before and after the marker is converted separately. The part before ends in a
    // newline, which leaves an empty last line and so a "<br>" ahead of the figure. The part after
    // begins with one, which gives the "<br>" directly behind "</figure>".
    const QString document = QStringLiteral("# Title\nIntro\n") +
                             marker(m_jpeg, QStringLiteral("The \"plan\" & more")) +
                             QStringLiteral("\nAfter");
    // The caption appears twice, in the alt attribute and in the figcaption, and has to be escaped
    // in both; a raw quote would end the attribute early.
    EXPECT_EQ(html(document),
              QStringLiteral("<h3>Title</h3>\n<p>Intro</p>\n<br>\n<figure>\n  <img src=\"") +
                  dataOf(m_jpeg, "image/jpeg") +
                  QStringLiteral("\" alt=\"The &quot;plan&quot; &amp; more\">\n  <figcaption>The "
                                 "&quot;plan&quot; &amp; more</figcaption>\n</figure><br>\n<p>After</p>\n"));
}

TEST_F(VisualWalkHtml, PngInAnyCaseIsEmbeddedAsPng)
{
    EXPECT_TRUE(html(marker(m_png, QStringLiteral("x"))).contains(dataOf(m_png, "image/png")));
}

TEST_F(VisualWalkHtml, MarkerWithoutBarStillGivesAFigure)
{
    // With no bar, everything up to the closing "@@" is the path and the caption is empty.
    const QString out = html(QStringLiteral("@@VWIMG:") + m_jpeg + QStringLiteral("@@"));
    EXPECT_TRUE(out.contains(QStringLiteral("\" alt=\"\">\n  <figcaption></figcaption>")))
        << out.left(200).toStdString();
}

// Only the first bar separates path from caption; "a|b" stays whole.
TEST_F(VisualWalkHtml, CaptionKeepsLaterBars)
{
    EXPECT_TRUE(
        html(marker(m_jpeg, QStringLiteral("a|b"))).contains(QStringLiteral("<figcaption>a|b</figcaption>")));
}

TEST_F(VisualWalkHtml, UnclosedMarkerIsWrittenAsEscapedText)
{
    // Without a closing "@@" the "@@VWIMG:" prefix is dropped and the rest is written escaped,
    // with no paragraph around it and no line end. The text before it is still converted as usual.
    EXPECT_EQ(html(QStringLiteral("Intro\n@@VWIMG:") + m_jpeg + QStringLiteral("|<b>cap")),
              QStringLiteral("<p>Intro</p>\n<br>\n") + ExportService::htmlEscape(m_jpeg) +
                  QStringLiteral("|&lt;b&gt;cap"));
}

TEST_F(VisualWalkHtml, ExtraScreenshotsHeadingIsAnH3)
{
    // The text before the marker splits into five lines: the story, a blank, the heading and two
    // more blanks. That is where the single "<br>" before the heading and the two after it come
    // from.
    const QString out = html(QStringLiteral("Story\n\n## Extra Screenshots\n\n") +
                             marker(m_jpeg, QStringLiteral("x")) + QStringLiteral("\n\n"));
    EXPECT_TRUE(out.startsWith(
        QStringLiteral("<p>Story</p>\n<br>\n<h3>Extra Screenshots</h3>\n<br>\n<br>\n<figure>")));
}

// Files the meeting does not own are never embedded, whatever the marker says.
TEST_F(VisualWalkHtml, OnlyFilesInsideTheMeetingsFolderAreEmbedded)
{
    // By its text this path lies inside the folder and ends in a normal image name. Only resolving
    // the link shows that it leads to the outside file.
    const QString link = m_folder + QStringLiteral("/link.jpg");
    ASSERT_TRUE(QFile::link(m_outside, link));
    const QStringList refused = {
        m_outside,                                       // elsewhere
        m_folder + QStringLiteral("/../../outside.jpg"), // climbs out
        link,                                            // a link that points out
        m_folder + QStringLiteral("/missing.jpg"),       // gone
        QStringLiteral("relative/a.jpg"),                // not absolute
        m_folder,                                        // the folder itself
        m_folder + QStringLiteral("-other/a.jpg"),       // a sibling with the same prefix
    };
    // A refused marker leaves neither a figure nor its caption. It still divides the text, so
    // "Before " and " after" become two paragraphs instead of one, each keeping its space.
    for (const QString& path : refused) {
        const QString out =
            html(QStringLiteral("Before ") + marker(path, QStringLiteral("cap")) + QStringLiteral(" after"));
        EXPECT_EQ(out, QStringLiteral("<p>Before </p>\n<p> after</p>\n")) << path.toStdString();
    }
}

// ---- whole documents --------------------------------------------------------------------------

// The documents in a fixed locale (US English), whose dates and times are written out below.
class ExportDocuments : public ::testing::Test
{
protected:
    // The document builders take no locale argument and use the process default, so it has to be
    // set before a test builds anything.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

    // Initialised when the fixture is constructed, before SetUp runs, so it still holds the
    // earlier default that TearDown puts back.
    const QLocale m_previousLocale;
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.filePath(QStringLiteral("screenshots/M1")); }
    // The footer carries the day of the export, so the expected text is computed at run time
    // instead of written out like the other dates.
    static QString footer() { return ExportService::footerDateText(QDate::currentDate()); }
};

TEST_F(ExportDocuments, MarkdownOfAFullMeeting)
{
    MeetingExportData meeting = corvinta::test::sampleMeeting(folder(), 1);
    // The Markdown export replaces a marker with "*(screenshot)*". The second marker has an "@" in
    // its caption, is not matched, and stays in the text as written.
    meeting.visualWalk =
        QStringLiteral("# Story\n@@VWIMG:/x/a.jpg|The plan@@\n@@VWIMG:/x/b.jpg|mail a@b.c@@\n");
    // The whole document is compared, so blank lines between sections count as well. The 11 words
    // are the two transcript segments, 6 + 5. Minutes do not roll over into hours, hence 62:05.
    // Every line of the summary gets its own "> ", and the user's note keeps "<budget> &" as typed
    // because Markdown output is not HTML-escaped.
    const QString expected =
        QStringLiteral(
            "# Roadmap Review Q3\n\n| | |\n|---|---|\n| **Date** | Saturday, March 14, 2026 3:30 PM"
            " |\n| **Duration** | 62:05 |\n| **Words transcribed** | 11 |\n\n"
            "## Summary\n\n> The team agreed on the **Q3** roadmap.\n> Launch moves to May.\n\n"
            "## Meeting Notes\n\n## Decisions\n- Ship the *beta* in May\n- Keep `api-v2` frozen\n\n"
            "## Your Notes\n\n- **[3:42 PM]** Ask Dana about <budget> & staff\n\n"
            "## Screen Captures\n\n*1 screenshot(s) were saved.*\n- `0:12` \u2013 shot_0.jpg\n\n"
            "## Visual Walk\n\n# Story\n*(screenshot)*\n@@VWIMG:/x/b.jpg|mail a@b.c@@\n\n\n"
            "## Transcript\n\n**0:00 \u2013 0:04** Let us look at the roadmap.\n\n"
            "**62:05 \u2013 62:11** The launch moves to May.\n\n"
            "---\n\n*Generated by **Corvinta** \u00b7 ") +
        footer() + QStringLiteral("*\n");
    EXPECT_EQ(ExportService::buildMarkdown(meeting, ExportOptions::allOn()), expected);
}

TEST_F(ExportDocuments, EveryFlagOffLeavesTitleMetadataAndFooter)
{
    const MeetingExportData meeting = corvinta::test::sampleMeeting(folder(), 1);
    // "## " starts a section heading, while the title has a single "#", so its absence shows that
    // no section was written. The ending then proves that the footer follows the metadata table
    // directly.
    const QString md = ExportService::buildMarkdown(meeting, ExportOptions::allOff());
    EXPECT_FALSE(md.contains(QStringLiteral("## ")));
    EXPECT_TRUE(md.endsWith(
        QStringLiteral("| **Words transcribed** | 11 |\n\n---\n\n*Generated by **Corvinta** \u00b7 ") +
        footer() + QStringLiteral("*\n")));
    const QString html = ExportService::buildHTML(meeting, ExportOptions::allOff());
    EXPECT_FALSE(html.contains(QStringLiteral("<h2>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table></div>\n\n<div class=\"footer\">Generated by "
                                             "<strong>Corvinta</strong> &middot; ") +
                              footer() + QStringLiteral("</div>\n</body>\n</html>")));
}

// A flag only permits: sections without content are left out in both formats.
TEST_F(ExportDocuments, SectionsWithoutContentAreLeftOut)
{
    // Sections can be empty in several ways, and all are covered: no screenshots from the sample,
    // strings that are set but empty, an optional without a value, and cleared lists.
    MeetingExportData meeting = corvinta::test::sampleMeeting(folder(), 0);
    meeting.briefSummary = QString(); // present but empty
    meeting.summary.reset();
    meeting.visualWalk = QString();
    meeting.userNotes.clear();
    meeting.transcriptSegments.clear();
    const QString md = ExportService::buildMarkdown(meeting, ExportOptions::allOn());
    const QString html = ExportService::buildHTML(meeting, ExportOptions::allOn());
    EXPECT_FALSE(md.contains(QStringLiteral("## "))) << md.toStdString();
    // The word count belongs to the metadata table, not to a section, yet it goes too when there
    // is no transcript to count.
    EXPECT_FALSE(md.contains(QStringLiteral("Words transcribed")));
    EXPECT_FALSE(html.contains(QStringLiteral("<h2>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Words transcribed")));
}

TEST_F(ExportDocuments, HtmlHeadTitleBlockAndSectionOrder)
{
    const MeetingExportData meeting = corvinta::test::sampleMeeting(folder(), 1);
    ExportOptions options = ExportOptions::allOn();
    // The walk is added to a copy because the title is changed as well: it needs characters that
    // must be escaped.
    MeetingExportData withWalk = meeting;
    withWalk.visualWalk = QStringLiteral("Walk text");
    withWalk.title = QStringLiteral("Plan <A> & \"B\"");
    const QString html = ExportService::buildHTML(withWalk, options);

    EXPECT_TRUE(html.startsWith(
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<style>\n  * { box-sizing: border-box; margin: 0; padding: 0; }\n")));
    // The expected text runs from the last style rule to the first section heading, so nothing can
    // slip in between the style sheet, the header block and the summary.
    EXPECT_TRUE(html.contains(
        QStringLiteral("#FF6B35; }\n</style>\n</head>\n<body>\n<div class=\"header-block\">\n"
                       "  <h1>Plan &lt;A&gt; &amp; &quot;B&quot;</h1>\n"
                       "  <table class=\"meta-table\">\n"
                       "    <tr><td class=\"meta-key\">Date</td><td>Saturday, March 14, 2026 3:30 PM"
                       "</td></tr>\n    <tr><td class=\"meta-key\">Duration</td><td>62:05</td></tr>"
                       "<tr><td class=\"meta-key\">Words transcribed</td><td>11</td></tr>"
                       "</table></div>\n<h2>Summary</h2>")));

    // Collecting the headings in document order checks their sequence and their number at once;
    // separate contains() checks would miss a swapped or repeated section.
    QStringList order;
    static const QRegularExpression heading(QStringLiteral("<h2>([^<]+)</h2>"));
    for (auto it = heading.globalMatch(html); it.hasNext();)
        order.append(it.next().captured(1));
    EXPECT_EQ(order, (QStringList{QStringLiteral("Summary"), QStringLiteral("Meeting Notes"),
                                  QStringLiteral("Your Notes"), QStringLiteral("Screen Captures"),
                                  QStringLiteral("Visual Walk"), QStringLiteral("Transcript")}));
}

TEST_F(ExportDocuments, HtmlSections)
{
    MeetingExportData meeting = corvinta::test::sampleMeeting(folder(), 1);
    // The blank line shows that the summary passes through the Markdown converter: it comes out as
    // a "<br>" between two paragraphs inside the blockquote.
    meeting.briefSummary = QStringLiteral("One\n\nThree");
    // No file is created at this path, although it lies inside the meeting's folder. The 75
    // seconds give the label 1:15.
    meeting.screenshots.append({75.0, folder() + QStringLiteral("/deleted.jpg")});
    const QString html = ExportService::buildHTML(meeting, ExportOptions::allOn());

    EXPECT_TRUE(html.contains(
        QStringLiteral("<h2>Summary</h2><blockquote><p>One</p>\n<br>\n<p>Three</p>\n</blockquote>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Meeting Notes</h2><div class=\"notes\"><h3>Decisions</h3>\n"
                                             "<ul><li>Ship the <em>beta</em> in May</li>\n"
                                             "<li>Keep <code>api-v2</code> frozen</li>\n</ul>\n</div>\n")));
    // The note that Markdown keeps as typed is escaped here.
    EXPECT_TRUE(html.contains(
        QStringLiteral("<h2>Your Notes</h2><ul class=\"user-notes\"><li><span class=\"ts\">[3:42 PM"
                       "]</span> Ask Dana about &lt;budget&gt; &amp; staff</li></ul>\n")));
    // Only the start of the first figure is compared, since the image data that follows depends on
    // the encoder.
    EXPECT_TRUE(html.contains(
        QStringLiteral("<h2>Screen Captures</h2><div class=\"shot-grid\"><figure class=\"shot-fig\">\n"
                       "  <img src=\"data:image/jpeg;base64,")));
    // The unreadable file keeps its figure with an empty source.
    EXPECT_TRUE(html.contains(
        QStringLiteral("</figure><figure class=\"shot-fig\">\n  <img src=\"\" alt=\"Screenshot at "
                       "1:15\">\n  <figcaption>1:15</figcaption>\n</figure></div>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Transcript</h2><div class=\"transcript\"><div "
                                             "class=\"seg\"><span class=\"seg-ts\">0:00 \u2013 0:04</span> "
                                             "Let us look at the roadmap.</div><div class=\"seg\"><span "
                                             "class=\"seg-ts\">62:05 \u2013 62:11</span> The launch "
                                             "moves to May.</div></div>\n")));
}

TEST_F(ExportDocuments, ScreenshotsOutsideTheFolderAreNotEmbedded)
{
    MeetingExportData meeting = corvinta::test::sampleMeeting(folder(), 1);
    // The file exists as an image, so the empty source checked below comes from its location and
    // not from a failed read. Unlike a refused marker in the visual walk, a refused screenshot
    // keeps its figure and its time label.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.jpg"));
    ASSERT_TRUE(corvinta::test::writeScreenshot(elsewhere, Qt::green, QStringLiteral("x")));
    meeting.screenshots = {{5.0, elsewhere}};
    EXPECT_TRUE(ExportService::buildHTML(meeting, ExportOptions::allOn())
                    .contains(QStringLiteral("<img src=\"\" alt=\"Screenshot at 0:05\">")));
}

TEST(ExportStyleSheet, GroupsInOrderWithTheAccentColour)
{
    const QString css = ExportService::styleSheet();
    QStringList groups;
    // Matches only comments that follow a blank line and are indented by two spaces, which is how
    // each group of rules begins. The rules ahead of the first such comment therefore add no entry
    // to the list.
    static const QRegularExpression comment(QStringLiteral("\n\n  /\\* ([^*]+) \\*/\n"));
    for (auto it = comment.globalMatch(css); it.hasNext();)
        groups.append(it.next().captured(1));
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Header"), QStringLiteral("Section headings"),
                                   QStringLiteral("Body elements"), QStringLiteral("Metadata table"),
                                   QStringLiteral("Notes"), QStringLiteral("Screen captures grid"),
                                   QStringLiteral("Visual Walk"), QStringLiteral("Transcript"),
                                   QStringLiteral("Footer")}));
    // Every line with content is indented by at least two spaces, because the sheet is placed as
    // it is inside the document's style element.
    for (const QString& line : css.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QStringLiteral("  "))) << line.toStdString();
    EXPECT_TRUE(css.contains(QStringLiteral("  .footer strong { color: #FF6B35; }\n")));
    EXPECT_TRUE(css.contains(QStringLiteral("    grid-template-columns: 1fr 1fr;\n")));
}

// These folders need not exist, as the check works on the text of the paths. It does not see
// links; the test with the link covers those for the visual walk.
TEST(ScreenshotPaths, TextCheck)
{
    const QString folder = QStringLiteral("/data/screenshots/ABC");
    EXPECT_TRUE(corvinta::isPathInsideFolder(folder + QStringLiteral("/a.jpg"), folder));
    // Doubled slashes, "." parts and a trailing slash on the folder must not change the answer.
    EXPECT_TRUE(
        corvinta::isPathInsideFolder(folder + QStringLiteral("//sub/./a.jpg"), folder + QLatin1Char('/')));
    // The ".." is resolved first, which gives /data/screenshots/DEF/a.jpg, outside the folder even
    // though the raw text begins with it.
    EXPECT_FALSE(corvinta::isPathInsideFolder(folder + QStringLiteral("/../DEF/a.jpg"), folder));
    // The path becomes /data/screenshots/ABCD/a.jpg, a sibling that shares the prefix. The
    // comparison must end at a path separator to tell the two apart.
    EXPECT_FALSE(corvinta::isPathInsideFolder(folder + QStringLiteral("D/a.jpg"), folder));
    // An empty folder contains nothing. Adding a slash to it and comparing prefixes would
    // otherwise accept every absolute path.
    EXPECT_FALSE(corvinta::isPathInsideFolder(folder + QStringLiteral("/a.jpg"), QString()));
}

} // namespace

// The meeting's date in the documents' metadata: the full weekday and month, the day, the year
// and the time to the minute, with AM/PM where the locale uses one, in the locale's order.
TEST(ExportDocumentTexts, MeetingDateHasTheWeekdayAndTheTime)
{
    // A default-constructed QLocale copies the current default, so it must be taken before the
    // first setDefault. This test has no fixture to restore it.
    const QLocale previous;
    // The 17 seconds must not appear in any of the results.
    const QDateTime when(QDate(2026, 3, 4), QTime(15, 42, 17));
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Wednesday, March 4, 2026 3:42 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "Wednesday, 4 March 2026 15:42"},
        {QLocale(QLocale::German, QLocale::Germany), "Mittwoch, 4. März 2026 15:42"},
    };
    // The default is set anew for each row because meetingDateText takes only the date. The
    // locale's name is printed on failure, as the row itself would not show up in the message.
    for (const auto& [locale, text] : cases) {
        QLocale::setDefault(locale);
        EXPECT_EQ(ExportService::meetingDateText(when), QString::fromUtf8(text))
            << locale.name().toStdString();
    }
    // A morning time shows that the hour has no leading zero while the minute keeps its own: 9:05.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ExportService::meetingDateText(QDateTime(QDate(2026, 3, 4), QTime(9, 5))),
              QStringLiteral("Wednesday, March 4, 2026 9:05 AM"));
    // Reached even after a failed comparison, since EXPECT does not leave the function as ASSERT
    // would. Without it, later tests in the same process would run with US English.
    QLocale::setDefault(previous);
}

// The footer's date: the full month, the day and the year as the locale writes them.
TEST(ExportDocumentTexts, FooterDateFollowsTheLocale)
{
    // Kept for the last line of the test, so the locales tried below do not leak into other tests.
    const QLocale previous;
    // The rows differ in order and punctuation, not just in month names: the day comes second,
    // first or last. A fixed pattern with translated months would fail on some of them.
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "December 16, 2026"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "16 December 2026"},
        {QLocale(QLocale::German, QLocale::Germany), "16. Dezember 2026"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "2026年12月16日"},
    };
    for (const auto& [locale, text] : cases) {
        QLocale::setDefault(locale);
        EXPECT_EQ(ExportService::footerDateText(QDate(2026, 12, 16)), QString::fromUtf8(text))
            << locale.name().toStdString();
    }
    QLocale::setDefault(previous);
}

// Markers naming files outside the meeting's folder reserve nothing: the buffer is sized from
// what is embedded (before, every marker reserved half a megabyte).
TEST(ExportDocumentTexts, BufferIsSizedFromWhatIsEmbedded)
{
    QTemporaryDir dir;
    MeetingExportData meeting;
    meeting.title = QStringLiteral("Many markers");
    // A real but empty folder, so the markers below are refused because their path lies outside
    // it.
    meeting.screenshotsDir = dir.path();
    QString walk = QStringLiteral("# Walk\n\n");
    // At half a megabyte for each marker, 4000 of them would reserve about 2 GB, far above the 16
    // MiB allowed below.
    for (int i = 0; i < 4000; ++i)
        walk += QStringLiteral("@@VWIMG:/etc/passwd|caption@@\n");
    meeting.visualWalk = walk;
    const QByteArray html = ExportService::buildHTMLDocument(meeting, ExportOptions::allOn());
    // The path is not written as text either; a refused marker leaves no trace of it in the
    // document.
    EXPECT_FALSE(html.contains("/etc/passwd"));
    // Capacity is compared, not size: the finished text is small in any case, and only the
    // capacity shows how much was reserved for it.
    EXPECT_LT(html.capacity(), 16 * 1024 * 1024) << html.capacity();
}
