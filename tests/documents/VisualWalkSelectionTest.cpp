// The screenshot selection of the visual walk: thumbnails, the transcript window, cue scores,
// near-duplicate removal and the two spread-out rankings.
#include "ScreenshotPaths.h"
#include "TestSupport.h"
#include "VisualWalkService.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::VisualWalkService;

namespace {

// Every segment lasts two seconds. The window tests below pick segments by their start time, so
// the fixed length does not affect which ones are expected.
TranscriptSegment segment(double start, const QString& text)
{
    TranscriptSegment s;
    s.startTime = start;
    s.endTime = start + 2;
    s.text = text;
    return s;
}

// Without a path the URL names a file that is not expected to exist. That is enough for the
// ranking tests, which work from timestamps, speech and descriptions. Tests that compare images
// must pass a real path.
MeetingScreenshot shotAt(double timestamp, const QString& path = {})
{
    MeetingScreenshot shot;
    shot.timestamp = timestamp;
    shot.imageFileURL = QUrl::fromLocalFile(path.isEmpty() ? QStringLiteral("/nowhere/shot.jpg") : path);
    return shot;
}

// Keeps the order of the list, so a comparison with the result checks the order of the returned
// shots as well as which ones were chosen.
QList<double> timestamps(const QList<MeetingScreenshot>& shots)
{
    QList<double> result;
    for (const MeetingScreenshot& shot : shots)
        result << shot.timestamp;
    return result;
}

// A screenshot with a coloured block and a line of text.
void drawScreenshot(const QString& path, QColor block, const QString& text, QPoint at = {100, 100})
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With the default position the block covers x 100 to 600 and y 100 to 400, leaving the top
    // left corner white. The thumbnail test relies on both areas.
    painter.fillRect(QRect(at, QSize(500, 300)), block);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(QRect(40, 600, 1200, 120), Qt::AlignCenter, text);
    // The painter has to finish before the image is saved, because it is still active on that
    // image until then.
    painter.end();
    // A fatal assertion leaves only this function, and it needs a void return type. After a failed
    // save the test is marked as failed but the caller carries on, so draw() still returns its
    // path.
    ASSERT_TRUE(image.save(path, "JPEG", 90));
}

// ---- transcript window ----

TEST(TranscriptContext, WindowIncludesBothBoundsAndStartsAtZero)
{
    const QList<TranscriptSegment> segments{
        segment(0, QStringLiteral("a")),   segment(5, QStringLiteral("b")),
        segment(55, QStringLiteral("c")),  segment(100, QStringLiteral("d")),
        segment(145, QStringLiteral("e")), segment(145.5, QStringLiteral("f"))};
    // The window reaches 45 s to each side. At 10 s it would start at -35, so it starts at 0 and
    // ends at 55, which still takes in "c". At 100 s it runs from 55 to 145, so "e" is in and "f"
    // at 145.5 is out. With no segment in reach the result is empty.
    EXPECT_EQ(VisualWalkService::transcriptContext(10, segments), QStringLiteral("a b c"));
    EXPECT_EQ(VisualWalkService::transcriptContext(100, segments), QStringLiteral("c d e"));
    EXPECT_EQ(VisualWalkService::transcriptContext(1000, segments), QString());
}

TEST(TranscriptContext, CutAfter500Characters)
{
    const QString exactly500(500, u'x');
    // The limit is inclusive: 500 characters come back unchanged and without an ellipsis.
    EXPECT_EQ(VisualWalkService::transcriptContext(0, {segment(0, exactly500)}), exactly500);
    const QString text501 = exactly500 + u'y';
    // The ellipsis is added after the 500 kept characters, so a cut text is 501 characters long.
    EXPECT_EQ(VisualWalkService::transcriptContext(0, {segment(0, text501)}),
              exactly500 + QStringLiteral("…"));
    // An emoji counts as one character and is never split.
    const QString emoji = QString(499, u'x') + QStringLiteral("👍👍");
    // The text has 501 characters but 503 UTF-16 units, since each emoji takes two. Cutting by
    // QString length would keep 499 letters and half an emoji; counting whole characters keeps the
    // first emoji complete.
    EXPECT_EQ(VisualWalkService::transcriptContext(0, {segment(0, emoji)}),
              QString(499, u'x') + QStringLiteral("👍…"));
}

// ---- cue scores ----

struct CueCase
{
    const char* speech;
    double score;
};

class CueScore : public ::testing::TestWithParam<CueCase>
{
};

TEST_P(CueScore, Scores)
{
    // The score is a sum of decimal fractions such as 0.15, which doubles do not hold exactly,
    // hence the tolerance.
    EXPECT_NEAR(VisualWalkService::visualCueScore(QString::fromUtf8(GetParam().speech)), GetParam().score,
                1e-9);
}

// The expected values follow from 0.15 per cue and 0.5 per phrase. "here's the plan" gives 0.5 +
// 0.15 = 0.65, and the chart sentence gives 2 x 0.5 + 2 x 0.15 = 1.3, which the cap brings down to
// 1. Matching ignores case, as "LOOK" shows, and finds cues inside longer words.
INSTANTIATE_TEST_SUITE_P(
    Speech, CueScore,
    ::testing::Values(CueCase{"", 0.0}, CueCase{"we agreed on the budget", 0.0},
                      // two phrases (showing, the chart) and two cues (show, chart): capped at 1
                      CueCase{"let me show you this chart", 1.0},
                      // "seen" holds "see", "there" holds "here"
                      CueCase{"I have seen it there", 0.3}, CueCase{"LOOK", 0.15},
                      // "here's" is a phrase and holds the cue "here"
                      CueCase{"here's the plan", 0.65},
                      // each entry counts once however often it occurs
                      CueCase{"table table table", 0.15}));

// ---- thumbnails and near-duplicates ----

class Dedup : public ::testing::Test
{
protected:
    // The folder is emptied before each test, so no image drawn by another test is left in it and
    // names such as missing.jpg really have no file.
    void SetUp() override
    {
        m_dir = corvinta::test::homeDir() + QStringLiteral("/dedup-shots");
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
    }
    // The name is also drawn into the picture as its text, so two files with different names
    // differ slightly even with the same colour and position. Tests that need identical frames use
    // one path for several shots.
    QString draw(const QString& name, QColor colour, QPoint at = {100, 100})
    {
        const QString path = m_dir + u'/' + name;
        drawScreenshot(path, colour, name, at);
        return path;
    }
    // A meeting whose speech makes the context of each listed time `chars` characters long.
    static Meeting meetingWithSpeech(const QList<std::pair<double, int>>& speech)
    {
        Meeting meeting;
        // Each pair becomes one segment starting at that time. A context that covers several
        // segments joins them with a space, which adds one character per join to its length.
        for (const auto& [time, chars] : speech)
            meeting.transcriptSegments << segment(time, QString(chars, u'w'));
        return meeting;
    }
    // Fixes the settings for all tests of this fixture. The 90 is the time window in seconds:
    // frames 80 s apart are compared, frames 100 s apart are not. The last argument is the folder
    // an image must lie in to be compared at all.
    QList<MeetingScreenshot> dedup(const QList<MeetingScreenshot>& shots, const Meeting& meeting)
    {
        return VisualWalkService::deduplicateByVisualSimilarity(shots, meeting, 0.08, 90, m_dir);
    }
    QString m_dir;
};

TEST_F(Dedup, ThumbnailIsSixteenBySixteenBrightness)
{
    const QString path = draw(QStringLiteral("a.jpg"), Qt::black);
    const auto thumb = VisualWalkService::grayscaleThumbnail(path, 16);
    ASSERT_TRUE(thumb.has_value());
    ASSERT_EQ(thumb->size(), 256u);
    EXPECT_GT(thumb->front(), 0.9f);       // the white corner
    // Row 3, column 4 of the grid, index 52. Each cell stands for 80 x 50 pixels of the 1280 x 800
    // image, so this one covers x 320 to 400 and y 150 to 200, well within the block.
    EXPECT_LT((*thumb)[3 * 16 + 4], 0.1f); // inside the black block
    EXPECT_FALSE(VisualWalkService::grayscaleThumbnail(m_dir + QStringLiteral("/missing.jpg"), 16));
    QFile garbage(m_dir + QStringLiteral("/garbage.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    // Closing writes the buffered bytes to disk, so the thumbnail code meets a file that exists
    // but cannot be decoded, a different case from the missing one above.
    garbage.close();
    EXPECT_FALSE(VisualWalkService::grayscaleThumbnail(garbage.fileName(), 16));
}

TEST_F(Dedup, EqualSpeechRemovesTheLaterFrame)
{
    const QString same = draw(QStringLiteral("same.jpg"), Qt::blue);
    const QList<MeetingScreenshot> shots{shotAt(0, same), shotAt(30, same)};
    // The meeting has no speech, so both contexts are empty and equally long. On such a tie the
    // earlier frame stays.
    EXPECT_EQ(timestamps(dedup(shots, Meeting())), QList<double>{0});
}

TEST_F(Dedup, FramesBeyondTheWindowAreKept)
{
    const QString same = draw(QStringLiteral("same.jpg"), Qt::blue);
    const QList<MeetingScreenshot> shots{shotAt(0, same), shotAt(100, same)};
    EXPECT_EQ(timestamps(dedup(shots, Meeting())), (QList<double>{0, 100}));
}

TEST_F(Dedup, DifferentScreensAreKept)
{
    // The two blocks do not overlap, and at 10 s apart the frames are well within the window, so
    // only the difference between the pictures keeps both.
    const QList<MeetingScreenshot> shots{shotAt(0, draw(QStringLiteral("a.jpg"), Qt::black, {50, 50})),
                                         shotAt(10, draw(QStringLiteral("b.jpg"), Qt::black, {700, 450}))};
    EXPECT_EQ(dedup(shots, Meeting()).size(), 2);
}

TEST_F(Dedup, TheFrameWithLessSpeechGoes)
{
    const QString same = draw(QStringLiteral("same.jpg"), Qt::darkGreen);
    // Contexts: 0 s and 40 s hear the 10 characters at 0 s, 80 s hears nothing.
    const Meeting meeting = meetingWithSpeech({{0, 10}, {200, 300}});
    const QList<MeetingScreenshot> shots{shotAt(0, same), shotAt(40, same), shotAt(80, same)};
    // 40 s ties with 0 s at 10 characters and goes as the later one; 80 s goes because its context
    // is empty. The 300 characters at 200 s lie outside all three windows, the last of which ends
    // at 125 s.
    EXPECT_EQ(timestamps(dedup(shots, meeting)), QList<double>{0});
}

TEST_F(Dedup, ARemovedFrameStillRemovesLaterOnes)
{
    const QString same = draw(QStringLiteral("same.jpg"), Qt::darkGreen);
    // Contexts: 0 s hears 100 characters, 20 s hears 100 + 1 + 20, 80 s hears only the 20.
    const Meeting meeting = meetingWithSpeech({{0, 100}, {60, 20}});
    const QList<MeetingScreenshot> shots{shotAt(0, same), shotAt(20, same), shotAt(80, same)};
    // 0 s loses to 20 s, then still beats 80 s.
    corvinta::test::LogCapture log;
    EXPECT_EQ(timestamps(dedup(shots, meeting)), QList<double>{20});
    EXPECT_TRUE(
        log.contains(QStringLiteral("[VisualWalkService] Dedup removed 2 near-identical frames → 1 remain")))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(Dedup, UnreadableAndForeignFilesAreNeverCompared)
{
    const QString same = draw(QStringLiteral("same.jpg"), Qt::red);
    const QString outsideDir = corvinta::test::homeDir() + QStringLiteral("/elsewhere");
    QDir().mkpath(outsideDir);
    // The copy has the same bytes as the original, so its folder is the only reason it is not
    // matched with the shot at 10 s.
    ASSERT_TRUE(QFile::copy(same, outsideDir + QStringLiteral("/same.jpg")));
    const QList<MeetingScreenshot> shots{shotAt(0, m_dir + QStringLiteral("/missing.jpg")),
                                         shotAt(5, outsideDir + QStringLiteral("/same.jpg")),
                                         shotAt(10, same),
                                         shotAt(20, m_dir + QStringLiteral("/missing.jpg"))};
    // All four shots lie within 20 s of each other. The two that share the missing path are both
    // kept too: having no thumbnail does not count as being equal.
    EXPECT_EQ(timestamps(dedup(shots, Meeting())), (QList<double>{0, 5, 10, 20}));
}

// ---- the two rankings ----

struct SpreadCase
{
    // Also becomes the name of the generated test, with spaces turned into underscores.
    const char* name;
    double duration;
    int shots; // evenly spaced, `spacing` seconds apart, starting at 0
    double spacing;
    int limit;
    QList<double> expected; // with equal scores: time order decides
};

class PreSelect : public ::testing::TestWithParam<SpreadCase>
{
};

TEST_P(PreSelect, KeepsTheGap)
{
    const SpreadCase& c = GetParam();
    Meeting meeting;
    meeting.duration = c.duration;
    QList<MeetingScreenshot> shots;
    for (int i = 0; i < c.shots; ++i)
        shots << shotAt(i * c.spacing);
    // The meeting has no speech, so all shots score the same and the outcome depends on the gap
    // and the limit alone.
    EXPECT_EQ(timestamps(VisualWalkService::preSelectByTranscript(shots, meeting, c.limit)), c.expected)
        << c.name;
}

// The gap is the span divided by the limit, but at least 20 s. In "floor gap" the last shot is at
// 60 s, and 60 / 5 = 12 is raised to 20. Only four shots fit there although five are allowed: the
// limit is a maximum, and the gap is not relaxed to reach it.
INSTANTIATE_TEST_SUITE_P(Gaps, PreSelect,
                         ::testing::Values(
                             // no more shots than the limit: unchanged
                             SpreadCase{"untouched", 100, 3, 1, 3, {0, 1, 2}},
                             // span 0 -> floor of 20 s; a difference equal to the gap is allowed
                             SpreadCase{"floor gap", 0, 7, 10, 5, {0, 20, 40, 60}},
                             // duration 400, limit 2 -> gap 200
                             SpreadCase{"span gap", 400, 5, 100, 2, {0, 200}},
                             // zero duration: the span is the last timestamp (300 / 3 = 100)
                             SpreadCase{"last shot as span", 0, 7, 50, 3, {0, 100, 200}}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest does not accept spaces in the names of parameterized
                             // tests.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Shots are 60 s apart and the window reaches 45 s, so only the shot at 300 hears the sentence. It
// is picked first, yet the result lists 0 before it: the chosen shots are returned in time order,
// not by score.
TEST(PreSelect, SpeechNearTheScreenWins)
{
    Meeting meeting;
    meeting.duration = 600;
    meeting.transcriptSegments << segment(300, QStringLiteral("let me show you this chart on the screen"));
    QList<MeetingScreenshot> shots;
    for (int i = 0; i < 10; ++i)
        shots << shotAt(i * 60);
    // gap max(600 / 2, 20) = 300: the cue-rich shot at 300 goes first, then 0 (time order on ties)
    // and 600 is not in the list (last is 540, closer than 300 to 300).
    EXPECT_EQ(timestamps(VisualWalkService::preSelectByTranscript(shots, meeting, 2)),
              (QList<double>{0, 300}));
}

TEST(PreSelect, AnHourGivesNinetySecondGapsInBothStages)
{
    Meeting meeting;
    meeting.duration = 3600;
    QList<MeetingScreenshot> shots;
    for (int i = 0; i < 120; ++i)
        shots << shotAt(i * 30);
    const QList<MeetingScreenshot> candidates = VisualWalkService::preSelectByTranscript(shots, meeting, 40);
    // The gap is 3600 / 40 = 90 s, so every third shot is taken: 0, 90, 180 up to 3510, which is
    // exactly 40.
    ASSERT_EQ(candidates.size(), 40);
    for (qsizetype i = 1; i < candidates.size(); ++i)
        EXPECT_GE(candidates[i].timestamp - candidates[i - 1].timestamp, 90);

    QStringList descriptions;
    for (int i = 0; i < 40; ++i)
        descriptions << QString();
    // Descriptions belong to shots by index, so there is one for each candidate. All are blank and
    // favour none of them.
    const auto ranked = VisualWalkService::finalRankAndSelect(candidates, descriptions, meeting, 20);
    ASSERT_EQ(ranked.shots.size(), 20);
    for (qsizetype i = 1; i < ranked.shots.size(); ++i)
        EXPECT_GE(ranked.shots[i].timestamp - ranked.shots[i - 1].timestamp, 90);
}

TEST(FinalRank, SpecificDescriptionsWinAndStayAligned)
{
    Meeting meeting;
    meeting.duration = 0; // span = last timestamp = 300 -> gap max(300 / 4, 15) = 75
    const QList<MeetingScreenshot> shots{shotAt(0), shotAt(100), shotAt(200), shotAt(300)};
    const QStringList descriptions{QStringLiteral("a plain picture of a window here"),
                                   QStringLiteral("revenue chart of four bars shown"),   // 6 words, no match
                                   QStringLiteral("Grafana board with four bars shown"), // 6 words, x1.6
                                   QString()};
    const auto ranked = VisualWalkService::finalRankAndSelect(shots, descriptions, meeting, 2);
    // The shot at 200 leads with 6 x 1.6 = 9.6, then the seven words at 0 beat the six at 100.
    // Both lie further apart than the 75 s gap, and they come back in time order.
    EXPECT_EQ(timestamps(ranked.shots), (QList<double>{0, 200}));
    EXPECT_EQ(ranked.descriptions, (QStringList{descriptions[0], descriptions[2]}));

    // Missing descriptions count as empty; 2 or fewer shots come back unchanged.
    const auto unchanged = VisualWalkService::finalRankAndSelect(shots.mid(0, 2), {}, meeting, 2);
    EXPECT_EQ(timestamps(unchanged.shots), (QList<double>{0, 100}));
}

struct PatternCase
{
    const char* description;
    bool specific;
};

class Specificity : public ::testing::TestWithParam<PatternCase>
{
};

// The shot under test is the later one, so on equal scores it loses to the shot at 0. It can win
// only through the multiplier. With a limit of 1 the gap plays no part.
TEST_P(Specificity, MultipliesTheDescriptionTerm)
{
    // Two shots far apart with the same word count: the specific one ranks first.
    Meeting meeting;
    meeting.duration = 10;
    const QList<MeetingScreenshot> shots{shotAt(0), shotAt(100)};
    const QString text = QString::fromUtf8(GetParam().description);
    const QStringList descriptions{QStringLiteral("zz zz zz zz"), text};
    const auto ranked = VisualWalkService::finalRankAndSelect(shots, descriptions, meeting, 1);
    ASSERT_EQ(ranked.shots.size(), 1);
    EXPECT_EQ(ranked.shots.front().timestamp, GetParam().specific ? 100.0 : 0.0) << GetParam().description;
}

// Each description has four words, like the "zz" text it competes with; a new case must keep that
// count, or length would decide instead. The pairs show the borders: capitalised "Terminal" counts
// but lower case does not, a dollar amount or percentage counts but a bare number does not, and
// two quoted letters are too few where four are enough.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, Specificity,
    ::testing::Values(PatternCase{"Terminal with many logs", true}, PatternCase{"an ok terminal with", false},
                      PatternCase{"costs were $2.3M total", true}, PatternCase{"costs were 7 total", false},
                      PatternCase{"growth was 12% there", true}, PatternCase{"the \"main\" branch is", true},
                      PatternCase{"the \"ab\" branch is", false}));

} // namespace
