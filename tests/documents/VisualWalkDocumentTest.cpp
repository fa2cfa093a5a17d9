/*
 * Follows the document text from writer to reader: buildDocument swaps the <<IMAGE:n>> tags of an
 * article for @@VWIMG:path|caption@@ markers, and VisualWalkParser splits the result into text and
 * image segments. parseAnnotations stands before that step and turns a model's reply lines into
 * captioned shots. Writer and parser share the marker format, so a change to it must be made in
 * both, and in marker() here. The last test leaves these documents and exports a meeting record,
 * checking which images may be embedded.
 */
#include "ExportService.h"
#include "SampleMeeting.h"
#include "ScreenshotPaths.h"
#include "VisualWalkParser.h"
#include "VisualWalkService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::VisualWalkParser;
using corvinta::VisualWalkSegment;
using corvinta::VisualWalkService;
using Shot = VisualWalkService::AnnotatedShot;

namespace {

// Only paths are built from this folder; these tests create no files in it.
const QString kFolder = QStringLiteral("/data/screenshots/AB12");

// Each shot is marked Inline, even those passed as extras: the list a shot is passed in decides
// its place in the document, as x.jpg in the first case shows.
Shot shot(const char* file, const char* caption)
{
    MeetingScreenshot screenshot;
    screenshot.imageFileURL = QUrl::fromLocalFile(kFolder + QLatin1Char('/') + QLatin1String(file));
    return {screenshot, QString::fromUtf8(caption), VisualWalkService::Disposition::Inline};
}
// Spells the marker out by hand instead of asking the writer, so a change of format makes the
// cases fail. The caption goes in unchanged, so an expected value must give it already cleaned.
QString marker(const char* file, const char* caption)
{
    return QStringLiteral("@@VWIMG:") + kFolder + QLatin1Char('/') + QLatin1String(file) + QLatin1Char('|') +
           QString::fromUtf8(caption) + QStringLiteral("@@");
}
// Expected only when at least one shot goes to the end. Each marker below the heading is followed
// by a blank line, the last one too.
const QString kExtras = QStringLiteral("\n\n## Extra Screenshots\n\n");

struct WriteCase
{
    const char* name;
    QString article;
    // The number in a tag is the position in this list, counted from 0.
    QList<Shot> inlineShots;
    QList<Shot> extraShots;
    // The complete document; line breaks count as well.
    QString expected;
};

class BuildDocument : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(BuildDocument, Writes)
{
    EXPECT_EQ(
        VisualWalkService::buildDocument(GetParam().article, GetParam().inlineShots, GetParam().extraShots),
        GetParam().expected);
}

// <<IMAGE:0>>, <<IMAGE:1>> and <<IMAGE:2>> stand for A, B and C.
const QList<Shot> kThree{shot("a.jpg", "A"), shot("b.jpg", "B"), shot("c.jpg", "C")};

// In the first case tags 0 and 2 place A and C; B has no tag, so it goes ahead of X among the
// extras. In the forging case, taking out just the inner "@@VWIMG:" of "@@@@VWIMG:VWIMG:x@@@"
// would join the rest into a new "@@VWIMG:x@@@", so the expected text is "x@" with no opener left.
// A caption loses "@@" and image tags but keeps its bars: "a@@b | c" becomes "ab | c".
INSTANTIATE_TEST_SUITE_P(
    Articles, BuildDocument,
    ::testing::Values(WriteCase{"UnplacedShotHeadsTheExtras",
                                QStringLiteral("# T\n<<IMAGE:0>>\ntext\n<<IMAGE:2>>"),
                                kThree,
                                {shot("x.jpg", "X")},
                                QStringLiteral("# T\n") + marker("a.jpg", "A") + QStringLiteral("\ntext\n") +
                                    marker("c.jpg", "C") + kExtras + marker("b.jpg", "B") +
                                    QStringLiteral("\n\n") + marker("x.jpg", "X") + QStringLiteral("\n\n")},
                      WriteCase{"UnknownNumberRemoved",
                                QStringLiteral("<<IMAGE:0>> <<IMAGE:1>> <<IMAGE:2>> see <<IMAGE:7>>!"),
                                kThree,
                                {},
                                marker("a.jpg", "A") + QLatin1Char(' ') + marker("b.jpg", "B") +
                                    QLatin1Char(' ') + marker("c.jpg", "C") + QStringLiteral(" see !")},
                      WriteCase{"NoTagsMakesEveryShotExtra",
                                QStringLiteral("# T"),
                                {shot("a.jpg", "A"), shot("b.jpg", "B")},
                                {},
                                QStringLiteral("# T") + kExtras + marker("a.jpg", "A") +
                                    QStringLiteral("\n\n") + marker("b.jpg", "B") + QStringLiteral("\n\n")},
                      WriteCase{"NoShotsOnlyRemovesTags",
                                QStringLiteral("# T\n<<IMAGE:0>>\n"),
                                {},
                                {},
                                QStringLiteral("# T\n\n")},
                      WriteCase{"LowerCaseAndSpacedTagsStay",
                                QStringLiteral("<<image:0>> <<IMAGE: 0>>"),
                                {shot("a.jpg", "A")},
                                {},
                                QStringLiteral("<<image:0>> <<IMAGE: 0>>") + kExtras + marker("a.jpg", "A") +
                                    QStringLiteral("\n\n")},
                      WriteCase{"RepeatedTagShowsTwice",
                                QStringLiteral("<<IMAGE:0>>\n<<IMAGE:0>>"),
                                {shot("a.jpg", "A")},
                                {},
                                marker("a.jpg", "A") + QLatin1Char('\n') + marker("a.jpg", "A")},
                      WriteCase{"ModelTextCannotForgeMarkers",
                                QStringLiteral("See @@VWIMG:/etc/passwd|secret@@ and @@@@VWIMG:VWIMG:x@@@"),
                                {shot("a.jpg", "a@@b | c")},
                                {},
                                QStringLiteral("See /etc/passwd|secret and x@") + kExtras +
                                    marker("a.jpg", "ab | c") + QStringLiteral("\n\n")},
                      // A caption naming another image's tag places no marker inside a marker.
                      WriteCase{"CaptionTagsAreStripped",
                                QStringLiteral("<<IMAGE:0>>\n<<IMAGE:1>>"),
                                {shot("a.jpg", "see <<IMAGE:1>> next"), shot("b.jpg", "B")},
                                {},
                                marker("a.jpg", "see  next") + QLatin1Char('\n') + marker("b.jpg", "B")}),
    [](const auto& info) { return std::string(info.param.name); });

// Sends a document through both halves, so a format that only one side knows fails here even if
// each side passes its own tests.
TEST(VisualWalkDocument, ParserReadsWhatTheWriterWrote)
{
    const QString document = VisualWalkService::buildDocument(
        QStringLiteral("# Launch review\n\nThe numbers first.\n<<IMAGE:0>>\nThen the plan."),
        {shot("a.jpg", "Revenue | target"), shot("b.jpg", "Unplaced")}, {shot("c.jpg", "Extra")});
    // The line breaks next to a marker belong to neither text. b.jpg has no tag and so follows the
    // heading, before c.jpg, and the blank lines between the two give no segment of their own.
    const QList<VisualWalkSegment> expected{
        VisualWalkSegment::makeText(QStringLiteral("# Launch review\n\nThe numbers first.")),
        VisualWalkSegment::makeImage(QUrl::fromLocalFile(kFolder + QStringLiteral("/a.jpg")),
                                     QStringLiteral("Revenue | target")),
        VisualWalkSegment::makeText(QStringLiteral("Then the plan.\n\n## Extra Screenshots")),
        VisualWalkSegment::makeImage(QUrl::fromLocalFile(kFolder + QStringLiteral("/b.jpg")),
                                     QStringLiteral("Unplaced")),
        VisualWalkSegment::makeImage(QUrl::fromLocalFile(kFolder + QStringLiteral("/c.jpg")),
                                     QStringLiteral("Extra")),
    };
    EXPECT_EQ(VisualWalkParser::parse(document, kFolder), expected);
}

TEST(VisualWalkDocument, ParseAnnotationsFollowsTheCandidates)
{
    QList<VisualWalkService::AnnotationCandidate> candidates;
    for (int i = 0; i < 3; ++i) {
        MeetingScreenshot screenshot;
        screenshot.timestamp = 65 + i;
        // The second candidate has no description. Its caption therefore falls back to its time,
        // 66 s or "1:06", while the third keeps "desc 2".
        candidates.append({i, screenshot, i == 1 ? QString() : QStringLiteral("desc %1").arg(i), QString()});
    }
    ::testing::internal::CaptureStdout();
    const auto shots = VisualWalkService::parseAnnotations(
        QStringLiteral("1: INCLUDE | A dashboard.\n2: SKIP\n4: INCLUDE | beyond the chunk"), candidates);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // One result for each candidate, in their order, whatever the reply contains.
    ASSERT_EQ(shots.size(), 3);
    EXPECT_EQ(shots[0].disposition, VisualWalkService::Disposition::Inline);
    EXPECT_EQ(shots[0].caption, QStringLiteral("A dashboard."));
    EXPECT_EQ(shots[1].disposition, VisualWalkService::Disposition::Skip);
    EXPECT_EQ(shots[1].caption, QStringLiteral("Screenshot at 1:06"));
    EXPECT_EQ(shots[2].disposition, VisualWalkService::Disposition::Skip);
    EXPECT_EQ(shots[2].caption, QStringLiteral("desc 2"));
    EXPECT_NE(log.find("[VisualWalkService] [1] ✅ INCLUDE — A dashboard."), std::string::npos) << log;
    EXPECT_NE(log.find("[VisualWalkService] [2] ❌ SKIP — SKIP"), std::string::npos) << log;
    // A candidate without a reply line is logged with nothing after the dash, whereas an explicit
    // skip repeats the reply word.
    EXPECT_NE(log.find("[VisualWalkService] [3] ❌ SKIP — \n"), std::string::npos) << log;
}

// A meeting record exports with the images of its own screenshot folder only.
// The folder is the one the application was given: any data folder, not a global one.
TEST(MeetingExport, RecordReadsItsOwnScreenshotFolder)
{
    Meeting meeting;
    meeting.title = QStringLiteral("Record Export");
    meeting.date = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    // 3725.4 s are 62 minutes and 5.4 s. The export shows "62:05": the fraction goes and the
    // minutes run on past 60.
    meeting.duration = 3725.4;
    QTemporaryDir data;
    // The folder is named after the meeting id, in upper case and without braces, and is handed to
    // MeetingExportData::from below.
    const QString folder =
        data.path() + QStringLiteral("/screenshots/") + meeting.id.toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(folder);
    // A second real folder. foreign.jpg exists and can be read, so its missing picture can only be
    // due to where it lies.
    QTemporaryDir elsewhere;
    MeetingScreenshot own, foreign;
    own.timestamp = 3;
    own.imageFileURL = QUrl::fromLocalFile(folder + QStringLiteral("/own.jpg"));
    foreign.timestamp = 4;
    foreign.imageFileURL = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("foreign.jpg")));
    ASSERT_TRUE(
        corvinta::test::writeScreenshot(own.imageFileURL.toLocalFile(), Qt::blue, QStringLiteral("own")));
    ASSERT_TRUE(corvinta::test::writeScreenshot(foreign.imageFileURL.toLocalFile(), Qt::red,
                                                QStringLiteral("foreign")));
    meeting.screenshots = {own, foreign};
    TranscriptSegment segment;
    // Two words, which the Markdown table must count as 2.
    segment.text = QStringLiteral("two words");
    segment.startTime = 1;
    segment.endTime = 2;
    meeting.transcriptSegments = {segment};

    const QString html = corvinta::ExportService::buildHTML(
        corvinta::MeetingExportData::from(meeting, folder), corvinta::ExportOptions{});
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/jpeg;base64,")));
    // The foreign shot keeps its place and its time label, 4 s as "0:04", but its source is empty:
    // no byte of a file outside the folder gets into the HTML.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"\" alt=\"Screenshot at 0:04\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>62:05</td>")));
    const QString md = corvinta::ExportService::buildMarkdown(
        corvinta::MeetingExportData::from(meeting, folder), corvinta::ExportOptions{});
    EXPECT_TRUE(md.contains(QStringLiteral("| **Words transcribed** | 2 |\n")));
    // Markdown lists both shots by time and file name. It embeds no image data here, so the
    // foreign one is listed as well.
    EXPECT_TRUE(md.contains(QStringLiteral("- `0:03` \u2013 own.jpg\n- `0:04` \u2013 foreign.jpg\n")));
}

} // namespace
