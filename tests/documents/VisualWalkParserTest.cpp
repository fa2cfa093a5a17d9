/*
 * Gives the parser documents with image markers and compares the resulting list of text and image
 * segments, in order. The folder passed to parse decides which paths count: a marker that points
 * outside it vanishes, while the text around it stays. The cases also fix how line breaks, bars
 * and broken markers are treated, which the writer of these documents relies on.
 */
#include "VisualWalkParser.h"

#include <gtest/gtest.h>

namespace corvinta {
// Lets GoogleTest print readable segments when a comparison fails. It has to be in the namespace
// of VisualWalkSegment, where argument-dependent lookup finds it.
void PrintTo(const VisualWalkSegment& s, std::ostream* os)
{
    if (s.kind == VisualWalkSegment::Kind::Text)
        *os << "text(" << s.text.toStdString() << ")";
    else
        *os << "image(" << s.url.toString().toStdString() << ", " << s.caption.toStdString() << ")";
}
} // namespace corvinta

using corvinta::VisualWalkParser;
using corvinta::VisualWalkSegment;

namespace {

const QString kFolder = QStringLiteral("/data/screenshots/5A1B");
const QString kA = kFolder + QStringLiteral("/a.jpg");
const QString kB = kFolder + QStringLiteral("/b.jpg");

VisualWalkSegment text(const char* t)
{
    return VisualWalkSegment::makeText(QString::fromUtf8(t));
}
VisualWalkSegment image(const QString& path, const char* caption)
{
    return VisualWalkSegment::makeImage(QUrl::fromLocalFile(path), QString::fromUtf8(caption));
}
// Checks nothing, so that cases can also build markers with foreign or relative paths.
QString marker(const QString& path, const char* caption)
{
    return QStringLiteral("@@VWIMG:") + path + QLatin1Char('|') + QString::fromUtf8(caption) +
           QStringLiteral("@@");
}

struct ParseCase
{
    const char* name;
    QString document;
    QList<VisualWalkSegment> expected;
};

class VisualWalkParserTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(VisualWalkParserTest, Parses)
{
    EXPECT_EQ(VisualWalkParser::parse(GetParam().document, kFolder), GetParam().expected);
}

// Only line feeds are trimmed around a text: "  Indented\r\n" keeps its spaces and the "\r". A
// text of nothing but white space is dropped. The first bar ends the path and the next "@@" ends
// the marker, so "cut@@here" gives the caption "cut" and leaves the rest as text. An unclosed
// marker loses its opener and becomes a text segment. "/data/screenshots/5A1B/../../secret.jpg"
// begins with the folder but leads to "/data/secret.jpg", so comparing the start of the path is
// not enough.
INSTANTIATE_TEST_SUITE_P(
    Documents, VisualWalkParserTest,
    ::testing::Values(
        ParseCase{
            "NoMarkerIsOneTrimmedText", QStringLiteral("\n\n# Title\nBody\n\n"), {text("# Title\nBody")}},
        ParseCase{"EmptyGivesNothing", QString(), {}},
        ParseCase{"WhitespaceOnlyGivesNothing", QStringLiteral(" \n\t\r\n \n"), {}},
        ParseCase{"WrittenDocument",
                  QStringLiteral("# T\nIntro\n") + marker(kA, "First") +
                      QStringLiteral("\nMore\n\n## Extra Screenshots\n\n") + marker(kB, "Second") +
                      QStringLiteral("\n\n"),
                  {text("# T\nIntro"), image(kA, "First"), text("More\n\n## Extra Screenshots"),
                   image(kB, "Second")}},
        ParseCase{
            "EndsWithAMarker", QStringLiteral("Text\n") + marker(kA, "c"), {text("Text"), image(kA, "c")}},
        ParseCase{"AdjacentMarkersGiveNoTextBetween",
                  marker(kA, "1") + QStringLiteral("\n\n") + marker(kB, "2"),
                  {image(kA, "1"), image(kB, "2")}},
        ParseCase{"CaptionKeepsLaterBars", marker(kA, "a | b | c"), {image(kA, "a | b | c")}},
        ParseCase{"NoBarDropsTheMarker",
                  QStringLiteral("Before\n@@VWIMG:") + kA + QStringLiteral("@@\nAfter"),
                  {text("Before"), text("After")}},
        ParseCase{"AtAtInCaptionEndsTheMarker",
                  QStringLiteral("@@VWIMG:") + kA + QStringLiteral("|cut@@here@@\nnext"),
                  {image(kA, "cut"), text("here@@\nnext")}},
        ParseCase{"UnclosedMarkerIsText",
                  QStringLiteral("Para\n\n@@VWIMG:") + kA + QStringLiteral("|cap"),
                  {text("Para"), VisualWalkSegment::makeText(kA + QStringLiteral("|cap"))}},
        ParseCase{"LeadingSpacesAndCarriageReturnsStay",
                  QStringLiteral("  Indented\r\n") + marker(kA, "c") + QStringLiteral("\r\nTail\r\n"),
                  {text("  Indented\r"), image(kA, "c"), text("\r\nTail\r")}},
        ParseCase{"CaptionsAreNotTrimmed", marker(kA, " spaced "), {image(kA, " spaced ")}},
        ParseCase{"CaseSensitiveMarker",
                  QStringLiteral("@@vwimg:") + kA + QStringLiteral("|c@@"),
                  {VisualWalkSegment::makeText(QStringLiteral("@@vwimg:") + kA + QStringLiteral("|c@@"))}},
        // Paths the meeting does not own are dropped like markers without "|".
        ParseCase{"PathOutsideTheFolderIsDropped",
                  QStringLiteral("A\n") + marker(QStringLiteral("/etc/passwd"), "x") + QStringLiteral("\nB"),
                  {text("A"), text("B")}},
        ParseCase{"PathClimbingOutIsDropped", marker(kFolder + QStringLiteral("/../../secret.jpg"), "x"), {}},
        ParseCase{"RelativePathIsDropped", marker(QStringLiteral("a.jpg"), "x"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisualWalkParser, NoFolderTrustsNothing)
{
    // The same path is accepted in the cases above. Without a folder there is nothing it could
    // belong to, so the marker is dropped, not let through.
    EXPECT_EQ(VisualWalkParser::parse(marker(kA, "x"), QString()), QList<VisualWalkSegment>{});
}

} // namespace
