// Whole visual walk runs on the tiny Qwen3-VL pair and the tiny Qwen3 text models, over
// screenshots drawn here into the meeting's own screenshot folder.
#include "DataFolder.h"
#include "LocalHttpServer.h"
#include "ModelPaths.h"
#include "ModelRelease.h"
#include "RunSpeed.h"
#include "ScreenshotPaths.h"
#include "TestSupport.h"
#include "VisualWalkParser.h"
#include "VisualWalkService.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::VisualWalkParser;
using corvinta::VisualWalkSegment;
using corvinta::VisualWalkService;
using corvinta::test::LogCapture;

namespace {

// An address on this machine, so a run that asked a hub anyway would not reach the real one. Tests
// using it install their model files first.
const QUrl kNoHub(QStringLiteral("http://127.0.0.1:9"));
constexpr int kThreads = corvinta::test::kEngineThreads;

QString fixture(const char* name)
{
    return corvinta::test::fixturesDir() + u'/' + QString::fromUtf8(name);
}

// QFile::copy() does not overwrite, so the old file goes first. ASSERT ends only this helper: the
// failure is recorded and the calling test runs on.
void replaceFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

// The file exists but holds no model and no picture: it stands for damaged weights and, in one
// test, for a screenshot that cannot be decoded.
void writeGarbage(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is not what it claims to be");
}

// The model folders hold files under the names the hub would give them, so no hub is asked.
void installVisionModel(bool loads)
{
    // Both files are replaced in either case, as the model folder is not part of a test's
    // temporary folder and may keep what an earlier test left. The folder itself is not created
    // here, so modelDir() has to name an existing one.
    const QString dir = corvinta::ModelPaths::modelDir(VisualWalkService::kVisionModelId);
    if (loads) {
        replaceFile(fixture("qwen3vl-tiny.gguf"), dir + QStringLiteral("/Tiny-VL-Q4_K_M.gguf"));
        replaceFile(fixture("mmproj-qwen3vl-tiny.gguf"), dir + QStringLiteral("/mmproj-Tiny-VL-F16.gguf"));
    } else {
        writeGarbage(dir + QStringLiteral("/Tiny-VL-Q4_K_M.gguf"));
        writeGarbage(dir + QStringLiteral("/mmproj-Tiny-VL-F16.gguf"));
    }
}

// "qwen3-tiny.gguf" writes random text up to the limit; "qwen3-tiny-eot.gguf" ends every turn at once.
void installTextModel(const char* fixtureName)
{
    // The name in the folder is the same for each fixture, so a newly installed one takes the
    // place of the last.
    replaceFile(fixture(fixtureName), corvinta::ModelPaths::modelDir(VisualWalkService::kTextModelId) +
                                          QStringLiteral("/Tiny-Q4_K_M.gguf"));
}

// Must name the file installVisionModel() writes. With another path isFileMapped() would find
// nothing mapped, and the release checks would pass without testing anything.
QString visionModelFile()
{
    return corvinta::ModelPaths::modelDir(VisualWalkService::kVisionModelId) +
           QStringLiteral("/Tiny-VL-Q4_K_M.gguf");
}
QString textModelFile()
{
    return corvinta::ModelPaths::modelDir(VisualWalkService::kTextModelId) +
           QStringLiteral("/Tiny-Q4_K_M.gguf");
}

// Matched as whole lines in the log and used as the moments at which the weights are checked, so a
// reworded message in the service has to be reworded here too.
const QString kVisionReleased = QStringLiteral("[VisualWalkService] Qwen3-VL released");
const QString kTextReleased = QStringLiteral("[VisualWalkService] Qwen3-4B released");
const QString kTimedOut = QStringLiteral("[VisualWalkService] ❌ TimeoutError()");

// The log, with whether each model's weights were unmapped when the run said it released them
// (the text model's also when the run failed).
corvinta::test::ReleaseWatch watchReleases()
{
    // The callback gives true when the weights are no longer mapped at the moment of one of the
    // three lines. Any line but the vision release looks at the text model, which covers the
    // timeout.
    return corvinta::test::ReleaseWatch({kVisionReleased, kTextReleased, kTimedOut}, [](const QString& line) {
        return !corvinta::test::isFileMapped(line == kVisionReleased ? visionModelFile() : textModelFile());
    });
}

// Colour, place and text make the screens differ enough to be told apart; the same colour and
// place with another text is the near-duplicate.
void drawScreenshot(const QString& path, QColor block, const QString& text, QPoint at)
{
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The block is 600 by 360 and the text strip starts at y 700. At {300, 420} the block reaches
    // down to y 780, so the text has to be drawn after it.
    painter.fillRect(QRect(at, QSize(600, 360)), block);
    painter.setPen(Qt::black);
    painter.drawEllipse(QRect(at + QPoint(650, 0), QSize(200, 200)));
    QFont font = painter.font();
    font.setPixelSize(44);
    painter.setFont(font);
    painter.drawText(QRect(40, 700, 1360, 120), Qt::AlignCenter, text);
    painter.end();
    ASSERT_TRUE(image.save(path, "JPEG", 88));
}

// Each piece of speech lasts four seconds: one that starts at 130 ends at 134.
TranscriptSegment segment(double start, const QString& text)
{
    TranscriptSegment s;
    s.startTime = start;
    s.endTime = start + 4;
    s.text = text;
    return s;
}

// Every observable change, in order, as "field=value".
class Recorder
{
public:
    // The lambdas keep references to the recorder and the service and have no context object, so
    // the connections last as long as the service. The recorder must stay alive and in place while
    // the service can still signal.
    explicit Recorder(VisualWalkService& s)
    {
        // A bool goes through arg() as a number, which is why the tests look for isGenerating=1
        // and isGenerating=0.
        QObject::connect(&s, &VisualWalkService::isGeneratingChanged,
                         [&] { m_changes << QStringLiteral("isGenerating=%1").arg(s.isGenerating()); });
        QObject::connect(&s, &VisualWalkService::statusMessageChanged,
                         [&] { m_changes << QStringLiteral("status=") + s.statusMessage(); });
        // Numbers go to lists of their own, so changes() holds just the states and messages whose
        // order is compared.
        QObject::connect(&s, &VisualWalkService::progressChanged, [&] { m_progress << s.progress(); });
        QObject::connect(&s, &VisualWalkService::downloadProgressChanged,
                         [&] { m_download << s.downloadProgress(); });
    }
    QStringList changes() const { return m_changes; }
    QList<double> progress() const { return m_progress; }
    QList<double> download() const { return m_download; }

private:
    QStringList m_changes;
    QList<double> m_progress;
    QList<double> m_download;
};

// Gives each test a fresh meeting with speech but no screenshots, and a temporary data folder. A
// test installs models, adds screenshots and then runs the service on m_meeting and m_dir.
class VisualWalkRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder follows from the meeting's id, so the id must not change after this point.
        m_dir = corvinta::DataFolder(m_data.path()).screenshots(m_meeting.id);
        ASSERT_TRUE(QDir().mkpath(m_dir));
        m_meeting.title = QStringLiteral("Roadmap Review");
        m_meeting.date = QDateTime(QDate(2026, 3, 14), QTime(15, 30));
        m_meeting.duration = 600;
        m_meeting.summary = QStringLiteral("## Decisions\n- Ship the beta in May");
        m_meeting.briefSummary = QStringLiteral("The team agreed on the Q3 roadmap.");
        Speaker speaker;
        speaker.label = QStringLiteral("Speaker 1");
        m_meeting.speakers << speaker;
        // The speech starts shortly before the four distinct screenshots: at 5, 130, 300 and 480
        // seconds against 10, 140, 310 and 490.
        m_meeting.transcriptSegments << segment(5, QStringLiteral("Let me show you this chart of revenue."))
                                     << segment(130,
                                                QStringLiteral("Here is the roadmap for the next quarter."))
                                     << segment(300, QStringLiteral("As you can see the dashboard is green."))
                                     << segment(480, QStringLiteral("Moving on to the hiring plan."));
    }

    // The file name is also the text drawn into the picture.
    void addShot(double timestamp, const QString& name, QColor block, QPoint at)
    {
        const QString path = m_dir + u'/' + name;
        drawScreenshot(path, block, name, at);
        addRecord(timestamp, path);
    }
    // Adds only the record, without touching a file, so a test can point it outside the folder or
    // at a file that is no picture.
    void addRecord(double timestamp, const QString& path)
    {
        MeetingScreenshot shot;
        shot.timestamp = timestamp;
        shot.imageFileURL = QUrl::fromLocalFile(path);
        m_meeting.screenshots << shot;
    }
    // Four different screens, one near-duplicate of the first.
    void addTypicalShots()
    {
        addShot(10, QStringLiteral("revenue.jpg"), QColor(30, 100, 200), {60, 60});
        // The same block in the same place, 30 seconds later: only the drawn name differs. It is
        // dropped before the descriptions, yet placed in the document as a similar frame.
        addShot(40, QStringLiteral("revenue-again.jpg"), QColor(30, 100, 200), {60, 60});
        addShot(140, QStringLiteral("roadmap.jpg"), QColor(200, 60, 30), {700, 300});
        addShot(310, QStringLiteral("dashboard.jpg"), QColor(20, 160, 60), {300, 420});
        addShot(490, QStringLiteral("hiring.jpg"), QColor(90, 90, 90), {60, 440});
    }

    static QList<VisualWalkSegment> images(const QList<VisualWalkSegment>& segments)
    {
        QList<VisualWalkSegment> result;
        for (const VisualWalkSegment& s : segments) {
            if (s.kind == VisualWalkSegment::Kind::Image)
                result << s;
        }
        return result;
    }

    Meeting m_meeting;
    // Deleted with its content after each test, as GoogleTest builds a new fixture object per
    // test.
    QTemporaryDir m_data;
    QString m_dir;
};

TEST_F(VisualWalkRun, FullRunPlacesOnlyTheMeetingsOwnScreenshots)
{
    installVisionModel(true);
    // This model ends its turn at once, so what the document holds must come from the service and
    // the descriptions rather than from a written article.
    installTextModel("qwen3-tiny-eot.gguf");
    addTypicalShots();
    // A record pointing outside the meeting's folder is never read and never shown.
    const QString foreignDir = corvinta::test::homeDir() + QStringLiteral("/foreign");
    QDir().mkpath(foreignDir);
    const QString foreign = foreignDir + QStringLiteral("/secret.jpg");
    // A real, readable picture, so that its absence from the document is due to where it lies and
    // not to a failed decoding.
    drawScreenshot(foreign, Qt::black, QStringLiteral("secret"), {0, 0});
    addRecord(200, foreign);

    VisualWalkService service(kNoHub, {}, kThreads);
    Recorder recorder(service);
    // Starts as true, so the test fails if the closing signal never comes.
    bool modelsMappedAtEnd = true;
    // The mapping is looked at in the signal itself, the moment at which the run calls itself
    // finished, not later after await().
    QObject::connect(&service, &VisualWalkService::isGeneratingChanged, [&] {
        if (!service.isGenerating())
            modelsMappedAtEnd = corvinta::test::isFileMapped(visionModelFile()) ||
                                corvinta::test::isFileMapped(textModelFile());
    });
    // Has to exist before generate(), since a line logged earlier would be missed.
    const corvinta::test::ReleaseWatch log = watchReleases();
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    ASSERT_TRUE(document.has_value()) << log.lines().join(u'\n').toStdString();

    EXPECT_TRUE(document->startsWith(QStringLiteral("# ")));
    EXPECT_FALSE(document->contains(foreign));
    const QList<VisualWalkSegment> shown = images(VisualWalkParser::parse(*document, m_dir));
    // A set ignores order and repeats; the comparison below asks that the five own screenshots are
    // shown and nothing else.
    QSet<QString> shownPaths;
    for (const VisualWalkSegment& image : shown) {
        EXPECT_TRUE(corvinta::isPathInsideFolder(image.url.toLocalFile(), m_dir))
            << image.url.toString().toStdString();
        shownPaths.insert(image.url.toLocalFile());
    }
    QSet<QString> ownPaths;
    for (const MeetingScreenshot& shot : m_meeting.screenshots) {
        if (shot.imageFileURL.toLocalFile() != foreign)
            ownPaths.insert(shot.imageFileURL.toLocalFile());
    }
    EXPECT_EQ(shownPaths, ownPaths);
    EXPECT_TRUE(document->contains(
        m_dir + QStringLiteral("/revenue-again.jpg|Screenshot at 0:40 (similar frame)@@")));

    EXPECT_FALSE(service.isGenerating());
    EXPECT_DOUBLE_EQ(service.progress(), 1.0);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk ready"));
    const QStringList changes = recorder.changes();
    const QStringList expectedOrder{QStringLiteral("isGenerating=1"),
                                    QStringLiteral("status=Selecting key screenshots…"),
                                    QStringLiteral("status=Loading vision model…"),
                                    QStringLiteral("status=Describing screenshot 1 of 4…"),
                                    QStringLiteral("status=Describing screenshot 4 of 4…"),
                                    QStringLiteral("status=Loading language model…"),
                                    QStringLiteral("status=Analysing screenshots…"),
                                    QStringLiteral("status=Writing Visual Walk…"),
                                    QStringLiteral("status=Visual Walk ready"),
                                    QStringLiteral("isGenerating=0")};
    // Each message is searched from just behind the last hit, so the order is checked while
    // messages in between, such as those for screenshots 2 and 3, may appear.
    qsizetype at = 0;
    for (const QString& expected : expectedOrder) {
        const qsizetype found = changes.indexOf(expected, at);
        ASSERT_GE(found, 0) << expected.toStdString() << " in " << changes.join(u", ").toStdString();
        at = found + 1;
    }
    // Streamed steps never pass 0.93 before the end.
    const QList<double> progress = recorder.progress();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // The last value, 1.0, is left out of the loop; the small margin absorbs rounding.
    for (qsizetype i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LE(progress[i], 0.93 + 1e-9);

    // Six records were added: the foreign one is gone before this count, and the near-duplicate
    // turns 5 into 4.
    EXPECT_TRUE(log.contains(QStringLiteral("[VisualWalkService] Selection: 5 → dedup 4 → stage-1 4")))
        << log.lines().join(u'\n').toStdString();
    // Each model's weights were unmapped when the run said so, and none was left at the end.
    EXPECT_EQ(log.checkAt(kVisionReleased), true);
    EXPECT_TRUE(log.contains(QStringLiteral("[VisualWalkService] Stage-2 selection: 4 final shots")));
    EXPECT_EQ(log.checkAt(kTextReleased), true);
    EXPECT_FALSE(modelsMappedAtEnd);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[VisualWalkService] Ignoring 1 screenshot(s) outside the meeting's screenshot folder")));
}

TEST_F(VisualWalkRun, VisionModelThatFailsToLoadStillGivesADocument)
{
    installVisionModel(false);
    installTextModel("qwen3-tiny-eot.gguf");
    addTypicalShots();
    VisualWalkService service(kNoHub, {}, kThreads);
    LogCapture log;
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    ASSERT_TRUE(document.has_value()) << log.lines().join(u'\n').toStdString();

    const QStringList lines = log.lines();
    // The reason in brackets comes from the load failure and may vary, so only the start and the
    // end of the line are compared.
    const auto failed = std::find_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("[VisualWalkService] ⚠️ Qwen3-VL failed (")) &&
               line.endsWith(QStringLiteral(") — using empty descriptions"));
    });
    EXPECT_NE(failed, lines.cend()) << lines.join(u'\n').toStdString();
    // Nothing was described: the annotation skipped everything and captions fall back to times.
    EXPECT_EQ(images(VisualWalkParser::parse(*document, m_dir)).size(), 5);
    // The times are minutes and seconds: 140 becomes 2:20, 310 becomes 5:10 and 490 becomes 8:10.
    for (const char* caption : {"|Screenshot at 0:10@@", "|Screenshot at 2:20@@", "|Screenshot at 5:10@@",
                                "|Screenshot at 8:10@@", "|Screenshot at 0:40 (similar frame)@@"})
        EXPECT_TRUE(document->contains(QString::fromUtf8(caption))) << caption;
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk ready"));
}

// Gives an empty array for a file that cannot be opened, the same as for an empty file; the test
// below rules that out for its fixtures before it uses them.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Damaged weights of both models (not what the hub lists) are checked against the hub, fetched
// again once each, and the walk runs on them: the screenshots are described and the article is
// written. The projector the hub confirms stays as it is.
TEST_F(VisualWalkRun, DamagedModelFilesAreFetchedAgainOnceAndTheWalkRuns)
{
    const QString visionName = QStringLiteral("Tiny-VL-Q4_K_M.gguf");
    const QString projectorName = QStringLiteral("mmproj-Tiny-VL-F16.gguf");
    const QString textName = QStringLiteral("Tiny-Q4_K_M.gguf");
    const QByteArray vision = contentsOf(fixture("qwen3vl-tiny.gguf"));
    const QByteArray projector = contentsOf(fixture("mmproj-qwen3vl-tiny.gguf"));
    const QByteArray text = contentsOf(fixture("qwen3-tiny-eot.gguf"));
    ASSERT_FALSE(vision.isEmpty() || projector.isEmpty() || text.isEmpty());
    corvinta::test::LocalHttpServer hub;
    hub.publishRepository(VisualWalkService::kVisionModelId,
                          {{visionName, vision}, {projectorName, projector}});
    hub.publishRepository(VisualWalkService::kTextModelId, {{textName, text}});
    // The intact files go in first and only then are the two weights spoilt, so the projector
    // stays good and there is no reason to fetch it.
    installVisionModel(true);
    installTextModel("qwen3-tiny-eot.gguf");
    writeGarbage(visionModelFile());
    writeGarbage(textModelFile());
    addTypicalShots();

    VisualWalkService service(hub.url(), {}, kThreads);
    LogCapture log;
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    const std::string shown = log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(document.has_value()) << shown;
    using Hub = corvinta::test::LocalHttpServer;
    // One request per damaged file shows that the new copy was accepted and not fetched in a loop;
    // the projector is asked for zero times.
    EXPECT_EQ(hub.requestCount(Hub::hubFileTarget(VisualWalkService::kVisionModelId, visionName)), 1)
        << shown;
    EXPECT_EQ(hub.requestCount(Hub::hubFileTarget(VisualWalkService::kVisionModelId, projectorName)), 0)
        << shown;
    EXPECT_EQ(hub.requestCount(Hub::hubFileTarget(VisualWalkService::kTextModelId, textName)), 1) << shown;
    EXPECT_TRUE(
        log.containsPrefix(QStringLiteral("[VisualWalkService] The vision model file could not be loaded (")))
        << shown;
    EXPECT_TRUE(
        log.containsPrefix(QStringLiteral("[VisualWalkService] The text model file could not be loaded (")))
        << shown;
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("[VisualWalkService] ⚠️ Qwen3-VL failed"))) << shown;
    EXPECT_TRUE(log.contains(kVisionReleased)) << shown;
    EXPECT_TRUE(log.contains(kTextReleased)) << shown;
    // The garbage on disk was really replaced: both files equal what the hub published, byte for
    // byte.
    EXPECT_EQ(contentsOf(visionModelFile()), vision);
    EXPECT_EQ(contentsOf(textModelFile()), text);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk ready"));
}

TEST_F(VisualWalkRun, ASecondRunWhileOneRunsIsRefused)
{
    installVisionModel(false);
    installTextModel("qwen3-tiny-eot.gguf");
    addTypicalShots();
    VisualWalkService service(kNoHub, {}, kThreads);
    LogCapture log;
    // A QCoro task starts at once and runs up to its first suspension, so the flag is already set
    // on the next line.
    QCoro::Task<std::optional<QString>> first = service.generate(m_meeting, m_dir);
    ASSERT_TRUE(service.isGenerating());
    const QString statusOfFirst = service.statusMessage();
    const std::optional<QString> second = corvinta::test::await(service.generate(m_meeting, m_dir));
    EXPECT_FALSE(second.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[VisualWalkService] A Visual Walk is already being generated; this request is ignored")));
    const std::optional<QString> document = corvinta::test::await(std::move(first));
    EXPECT_TRUE(document.has_value());
    EXPECT_FALSE(service.isGenerating());
    // One run's worth of work: one selection line.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[VisualWalkService] Selection:")).size(), 1);
    Q_UNUSED(statusOfFirst);
}

// stopEngineJobs() (the quit) stops the generation under way at its next token: the run ends
// without a document and starts no further step; a later run is refused the same way.
TEST_F(VisualWalkRun, StoppingTheEngineJobsEndsTheRunWithoutADocument)
{
    installVisionModel(false);
    installTextModel("qwen3-tiny.gguf"); // never ends its turn by itself
    addTypicalShots();
    VisualWalkService service(kNoHub, {}, kThreads);
    LogCapture log;
    bool stopped = false;
    QObject::connect(&service, &VisualWalkService::progressChanged, [&] {
        // A generated chunk of the annotation moved the progress past its start.
        if (stopped || service.statusMessage() != u"Analysing screenshots…" ||
            service.progress() <= 0.42 + 1e-9)
            return;
        // Set before the call, so that a progress signal sent from within stopEngineJobs() returns
        // early.
        stopped = true;
        service.stopEngineJobs();
    });
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    // If the stop never happened, the checks after this would say nothing about it.
    ASSERT_TRUE(stopped) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(document.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("[VisualWalkService] ❌ The Visual Walk was stopped")))
        << log.lines().join(u'\n').toStdString();
    // A run that reaches the article logs a limit for it, so the missing line shows that this step
    // did not start.
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("[VisualWalkService] Time limit for the article")));
    EXPECT_FALSE(service.isGenerating());

    EXPECT_FALSE(corvinta::test::await(service.generate(m_meeting, m_dir)).has_value());
    EXPECT_EQ(log.lines().count(QStringLiteral("[VisualWalkService] ❌ The Visual Walk was stopped")), 2);
}

TEST_F(VisualWalkRun, AFailedDescriptionKeepsTheDescriptionsMadeBefore)
{
    installVisionModel(true);
    installTextModel("qwen3-tiny-eot.gguf");
    addShot(10, QStringLiteral("first.jpg"), QColor(30, 100, 200), {60, 60});
    addShot(140, QStringLiteral("second.jpg"), QColor(200, 60, 30), {700, 300});
    // The third file is in the folder but cannot be decoded: its description fails.
    writeGarbage(m_dir + QStringLiteral("/third.jpg"));
    addRecord(310, m_dir + QStringLiteral("/third.jpg"));
    // A good picture, but it comes after the failure. The first error ends the descriptions, so
    // this one falls back to its time like the broken one.
    addShot(490, QStringLiteral("fourth.jpg"), QColor(90, 90, 90), {60, 440});

    VisualWalkService service(kNoHub, {}, kThreads);
    LogCapture log;
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    ASSERT_TRUE(document.has_value()) << log.lines().join(u'\n').toStdString();

    const QStringList described = log.lines().filter(QStringLiteral(" 👁 "));
    ASSERT_EQ(described.size(), 2) << log.lines().join(u'\n').toStdString();
    // A description can come out empty, so the number expected in the log is counted rather than
    // fixed at 2.
    int made = 0;
    for (const QString& line : described) {
        const QString text = line.section(QStringLiteral(" 👁 "), 1);
        if (text.isEmpty())
            continue;
        ++made;
        // The annotation skipped it (the text model said nothing): its description is its caption.
        EXPECT_TRUE(document->contains(VisualWalkService::withoutMarkerSyntax(text))) << text.toStdString();
    }
    EXPECT_TRUE(
        log.lines().filter(QStringLiteral("— keeping %1 description(s) made so far").arg(made)).size() == 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(document->contains(QStringLiteral("third.jpg|Screenshot at 5:10@@")));
    EXPECT_TRUE(document->contains(QStringLiteral("fourth.jpg|Screenshot at 8:10@@")));
}

TEST_F(VisualWalkRun, DescriptionsOverTheirTimeLimitAreDroppedAndTheRunGoesOn)
{
    installVisionModel(true);
    installTextModel("qwen3-tiny-eot.gguf");
    addTypicalShots();
    VisualWalkService::Timings timings;
    timings.descriptionSeconds = 0; // run out: the rates below do not stretch it
    // The rates live in a book shared with the service, so the test can set them before the run.
    auto speed = std::make_shared<corvinta::RunSpeedBook>();
    // Ten prompt tokens and one generated token per second.
    speed->setMeasuredSpeed(VisualWalkService::kVisionModelId, {10.0, 1.0});
    VisualWalkService service(kNoHub, timings, kThreads, speed);
    LogCapture log;
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    ASSERT_TRUE(document.has_value());
    EXPECT_TRUE(
        log.contains(QStringLiteral("[VisualWalkService] Time limit for screenshot 1: 0 s (run out)")))
        << log.lines().join(u'\n').toStdString();
    // Exactly one timeout for four chosen screenshots: the first ends the step, and the other
    // three are not tried.
    EXPECT_EQ(log.lines().filter(QStringLiteral("TimeoutError()")).size(), 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().filter(QStringLiteral(" 👁 ")).isEmpty()) << "no screenshot was described";
    EXPECT_TRUE(document->contains(QStringLiteral("|Screenshot at 0:10@@")));
}

// Running out of time here ends the run without a document, while late descriptions are merely
// dropped.
TEST_F(VisualWalkRun, TheArticleWithoutScreenshotsHasATimeLimitToo)
{
    installVisionModel(false);
    installTextModel("qwen3-tiny-eot.gguf");
    addTypicalShots();
    VisualWalkService::Timings timings;
    timings.articleSeconds = 0; // run out: the rates below do not stretch it
    auto speed = std::make_shared<corvinta::RunSpeedBook>();
    speed->setMeasuredSpeed(VisualWalkService::kTextModelId, {10.0, 1.0});
    VisualWalkService service(kNoHub, timings, kThreads, speed);
    const corvinta::test::ReleaseWatch log = watchReleases();
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    EXPECT_FALSE(document.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("[VisualWalkService] Time limit for the article: 0 s (run out)")))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(kTimedOut)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk generation failed"));
    EXPECT_FALSE(service.isGenerating());
    EXPECT_FALSE(log.contains(kTextReleased));
    // The text model was freed before the failure was reported.
    EXPECT_EQ(log.checkAt(kTimedOut), true);
}

// Floors of a millisecond would stop every run almost at once; slow rates set by the test stretch
// each limit to what this machine would need at them. One screenshot: one description, one
// annotation chunk.
TEST_F(VisualWalkRun, EachLimitIsItsFloorScaledByTheMeasuredRates)
{
    installVisionModel(true);
    installTextModel("qwen3-tiny-eot.gguf"); // short answers: the limits are what counts
    addShot(140, QStringLiteral("roadmap.jpg"), QColor(200, 60, 30), {700, 300});
    VisualWalkService::Timings timings;
    // Small but not 0: a floor of 0 counts as run out and is not scaled.
    timings.descriptionSeconds = 0.001;
    timings.annotationSeconds = 0.001;
    timings.articleSeconds = 0.001;
    auto speed = std::make_shared<corvinta::RunSpeedBook>();
    speed->setMeasuredSpeed(VisualWalkService::kVisionModelId, {10.0, 1.0});
    speed->setMeasuredSpeed(VisualWalkService::kTextModelId, {10.0, 1.0});
    VisualWalkService service(kNoHub, timings, kThreads, speed);
    LogCapture log;
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    const std::string lines = log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(document.has_value()) << lines;
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("TimeoutError()"))) << lines;
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("Qwen3-VL failed"))) << lines;

    // "N s (3 × P prompt tokens at R/s + M at G/s)", N the slack times the run's time at the rates.
    static const QRegularExpression form(
        QStringLiteral("^(\\d+) s \\(3 × (\\d+) prompt tokens at ([0-9.]+)/s \\+ (\\d+) at ([0-9.]+)/s\\)$"));
    // What one limit line should say. A 0 in either number means the exact value cannot be known
    // beforehand and is only checked loosely.
    struct Limit
    {
        const char* what;
        double promptRate;  // 0: measured by an earlier run of the walk
        int maxTokens;      // 0: set by the prompt
        bool promptCounted; // false: the prompt's length is not known yet
    };
    // The description's image tokens are known only once an image was described: none yet. The
    // annotation's run measures the text model's prompt rate (its answer is too short to measure
    // generation), so the article plans with that rate and the generation rate set here.
    const Limit limits[] = {{"screenshot 1", 10.0, VisualWalkService::captionTokens, false},
                            {"annotation 1/1", 10.0, 0, true},
                            {"the article", 0.0, 0, true}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.what);
        const QString prefix = QStringLiteral("[VisualWalkService] Time limit for ") +
                               QString::fromUtf8(limit.what) + QStringLiteral(": ");
        const QString line = log.firstWithPrefix(prefix);
        const QRegularExpressionMatch match = form.match(line.mid(prefix.size()));
        ASSERT_TRUE(match.hasMatch()) << line.toStdString() << "\n" << lines;
        const int promptTokens = match.captured(2).toInt();
        const double promptRate = match.captured(3).toDouble();
        const int maxTokens = match.captured(4).toInt();
        EXPECT_EQ(match.captured(5), u"1.0");
        // For the article the rate must have moved away from the 10.0 set above, which shows that
        // the measured rate was taken up.
        if (limit.promptRate > 0.0)
            EXPECT_EQ(promptRate, limit.promptRate);
        else
            EXPECT_NE(promptRate, 10.0);
        if (limit.maxTokens > 0) {
            EXPECT_EQ(maxTokens, limit.maxTokens);
        }
        EXPECT_GT(maxTokens, 0);
        EXPECT_EQ(promptTokens > 0, limit.promptCounted);
        // The generation rate is 1.0, so the most tokens are also seconds. As an example, 200
        // prompt tokens at 10 per second and 400 to generate give 3 × (20 + 400) = 1260 s. The
        // half second allows for rounding to whole seconds.
        EXPECT_NEAR(match.captured(1).toDouble(), 3.0 * (promptTokens / promptRate + maxTokens), 0.5);
    }
}

// Without a text model there is no article, so unlike a failing vision model this ends the run.
TEST_F(VisualWalkRun, TextModelThatFailsToLoadEndsTheRunWithoutADocument)
{
    installVisionModel(false);
    writeGarbage(corvinta::ModelPaths::modelDir(VisualWalkService::kTextModelId) +
                 QStringLiteral("/Tiny-Q4_K_M.gguf"));
    addTypicalShots();
    VisualWalkService service(kNoHub, {}, kThreads);
    Recorder recorder(service);
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    EXPECT_FALSE(document.has_value());
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk generation failed"));
    // The flag falls last, so a listener that reacts to it already finds the failure message.
    EXPECT_EQ(recorder.changes().last(), QStringLiteral("isGenerating=0"));
}

TEST_F(VisualWalkRun, NothingToWalkChangesNothing)
{
    VisualWalkService service(kNoHub, {}, kThreads);
    Recorder recorder(service);
    // Screenshots but only blanks and line breaks as speech.
    addShot(10, QStringLiteral("one.jpg"), Qt::blue, {0, 0});
    // A copy that takes the screenshot along but gets other speech; m_meeting keeps its own for
    // the second half.
    Meeting blank = m_meeting;
    blank.transcriptSegments = {segment(1, QStringLiteral("  \n ")), segment(2, QStringLiteral("\n"))};
    EXPECT_FALSE(corvinta::test::await(service.generate(blank, m_dir)).has_value());
    // Speech but no screenshots of its own.
    Meeting foreignOnly = m_meeting;
    // Even the meeting's own screenshot goes, leaving one record outside the folder; with none
    // inside, there is nothing to walk.
    foreignOnly.screenshots.clear();
    MeetingScreenshot elsewhere;
    elsewhere.imageFileURL = QUrl::fromLocalFile(QStringLiteral("/etc/hostname"));
    foreignOnly.screenshots << elsewhere;
    EXPECT_FALSE(corvinta::test::await(service.generate(foreignOnly, m_dir)).has_value());
    // Both requests are turned down before the flag, message or progress changes, so a listener
    // sees nothing.
    EXPECT_TRUE(recorder.changes().isEmpty());
    EXPECT_TRUE(recorder.progress().isEmpty());
}

TEST_F(VisualWalkRun, DownloadAndVerifyLoadsOnceAndReportsFromZeroEachTime)
{
    installVisionModel(true);
    VisualWalkService service(kNoHub, {}, kThreads);
    Recorder recorder(service);
    corvinta::test::await(service.downloadAndVerify());
    EXPECT_DOUBLE_EQ(service.downloadProgress(), 1.0);
    corvinta::test::await(service.downloadAndVerify());
    // The first run adds no 0.0, as the value was 0 already and no change was signalled; the
    // second resets from 1.0 to 0.0 before it reports 1.0 again.
    EXPECT_EQ(recorder.download(), (QList<double>{1.0, 0.0, 1.0}));

    // The files are spoilt after two good runs, so a remembered success would not be enough for
    // the third.
    installVisionModel(false);
    // Here the error reaches the caller through await(), whereas generate() turns a failed load
    // into an empty result.
    EXPECT_THROW(corvinta::test::await(service.downloadAndVerify()), std::exception);
    // The run started from 0 again; after the failure the value is the last one reported.
    const QList<double> download = recorder.download();
    ASSERT_GE(download.size(), 4);
    EXPECT_EQ(download.mid(0, 4), (QList<double>{1.0, 0.0, 1.0, 0.0}));
    EXPECT_DOUBLE_EQ(service.downloadProgress(), download.last());
    EXPECT_TRUE(recorder.changes().isEmpty()); // the run's fields are untouched
}

} // namespace
