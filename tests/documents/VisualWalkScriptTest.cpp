// Visual walk runs on scripted runtimes: the test decides what each model answers, when it
// fails and when it never ends, and sees every prompt the service sends.
#include "DataFolder.h"
#include "ModelPaths.h"
#include "ModelRelease.h"
#include "TestSupport.h"
#include "VisualWalkPrompts.h"
#include "VisualWalkService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace corvinta;
using corvinta::VisualWalkPrompts;
using corvinta::VisualWalkService;
using corvinta::llm::ChatMessage;
using corvinta::llm::GenerationResult;
using corvinta::llm::GenerationSettings;
using corvinta::llm::StopReason;
using corvinta::test::LogCapture;

namespace {

const QUrl kNoHub(QStringLiteral("http://127.0.0.1:9"));

// Where a scripted runtime throws.
enum class Fault {
    None,
    VisionLoad,
    Describe,
    VisionRelease,
    TextLoad,
    Generate,
    TextRelease,
    NotAnException
};

struct Thrown
{
}; // thrown where no std::exception is expected

[[noreturn]] void fail(Fault fault)
{
    if (fault == Fault::NotAnException)
        throw Thrown{};
    throw std::runtime_error("scripted failure");
}

// What the scripted models answer and what the service asked them. Answers are called on the
// service's worker threads; the test reads the record after the run ended.
struct Script
{
    Fault fault = Fault::None;
    Fault faultAt = Fault::None; // the place the fault is raised (NotAnException: at Generate)
    // An answer to the annotation prompt of chunk c (0-based), after the prefilled "1: ".
    std::function<QString(int chunk)> annotation = [](int) { return QString(); };
    QString article = QStringLiteral("Roadmap Review\n\nThe meeting.");
    bool annotationNeverEnds = false;

    std::mutex lock;
    QStringList annotationPrompts;
    QStringList articlePrompts;
    QStringList describedImages;
    int stoppedAnswers = 0;
    bool visionAliveWhenTextLoaded = false;
    std::weak_ptr<void> vision;
    std::weak_ptr<void> text;

    bool failsAt(Fault place) const { return fault != Fault::None && faultAt == place; }
};

// Destroyed on a worker, a scripted runtime holds it until the main thread has handled what was
// posted to it: a job that still held a copy after reporting its end would free the runtime only
// after the run went on, every time.
class ScriptedVision : public corvinta::VisualWalkVisionRuntime
{
public:
    explicit ScriptedVision(Script& script) : m_script(script) {}
    ~ScriptedVision() override { EXPECT_TRUE(corvinta::test::letTheMainThreadGoFirst()); }
    GenerationResult describe(const QString&, const QString& imagePath, const GenerationSettings&,
                              std::stop_token) override
    {
        if (m_script.failsAt(Fault::Describe))
            fail(m_script.fault);
        const std::lock_guard guard(m_script.lock);
        m_script.describedImages << QFileInfo(imagePath).fileName();
        GenerationResult result;
        result.text = QStringLiteral("A slide titled ") + QFileInfo(imagePath).baseName();
        return result;
    }
    void releaseCache() override
    {
        if (m_script.failsAt(Fault::VisionRelease))
            fail(m_script.fault);
    }

private:
    Script& m_script;
};

class ScriptedText : public corvinta::VisualWalkTextRuntime
{
public:
    explicit ScriptedText(Script& script) : m_script(script) {}
    ~ScriptedText() override { EXPECT_TRUE(corvinta::test::letTheMainThreadGoFirst()); }
    int promptTokens(const QList<ChatMessage>&) const override { return 0; }
    GenerationResult generate(const QList<ChatMessage>& messages, const GenerationSettings&,
                              const ChunkCallback&, std::stop_token stop) override
    {
        if (m_script.failsAt(Fault::Generate))
            fail(m_script.fault);
        GenerationResult result;
        const bool annotation = messages.last().content == VisualWalkPrompts::annotationPrefill();
        if (annotation && m_script.annotationNeverEnds) {
            std::mutex m;
            std::unique_lock wait(m);
            std::condition_variable_any().wait(wait, stop, [] { return false; });
            const std::lock_guard guard(m_script.lock);
            ++m_script.stoppedAnswers;
            result.stopReason = StopReason::Cancelled;
            return result;
        }
        const std::lock_guard guard(m_script.lock);
        if (annotation) {
            result.text = m_script.annotation(int(m_script.annotationPrompts.size()));
            m_script.annotationPrompts << messages.first().content;
        } else {
            result.text = m_script.article;
            m_script.articlePrompts << messages.first().content;
        }
        return result;
    }
    void releaseCache() override
    {
        if (m_script.failsAt(Fault::TextRelease))
            fail(m_script.fault);
    }

private:
    Script& m_script;
};

class ScriptedRuntimes : public corvinta::VisualWalkRuntimes
{
public:
    explicit ScriptedRuntimes(Script& script) : m_script(script) {}
    std::shared_ptr<corvinta::VisualWalkVisionRuntime> loadVision(const QStringList&,
                                                                  std::stop_token) override
    {
        if (m_script.failsAt(Fault::VisionLoad))
            fail(m_script.fault);
        auto runtime = std::make_shared<ScriptedVision>(m_script);
        const std::lock_guard guard(m_script.lock);
        m_script.vision = runtime;
        return runtime;
    }
    std::shared_ptr<corvinta::VisualWalkTextRuntime> loadText(const QStringList&, std::stop_token) override
    {
        if (m_script.failsAt(Fault::TextLoad))
            fail(m_script.fault);
        auto runtime = std::make_shared<ScriptedText>(m_script);
        const std::lock_guard guard(m_script.lock);
        m_script.visionAliveWhenTextLoaded = !m_script.vision.expired();
        m_script.text = runtime;
        return runtime;
    }

private:
    Script& m_script;
};

// Files under the names the hub would give them, so the run asks no hub; the scripted loaders
// never open them.
void placeModelFiles()
{
    const auto place = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write("weights");
    };
    const QString vision = corvinta::ModelPaths::modelDir(VisualWalkService::kVisionModelId);
    place(vision + QStringLiteral("/Tiny-VL-Q4_K_M.gguf"));
    place(vision + QStringLiteral("/mmproj-Tiny-VL-F16.gguf"));
    place(corvinta::ModelPaths::modelDir(VisualWalkService::kTextModelId) +
          QStringLiteral("/Tiny-Q4_K_M.gguf"));
}

// Every status and isGenerating change, in order.
void recordChanges(VisualWalkService& service, QStringList* into)
{
    QObject::connect(&service, &VisualWalkService::statusMessageChanged,
                     [into, &service] { *into << service.statusMessage(); });
    QObject::connect(&service, &VisualWalkService::isGeneratingChanged, [into, &service] {
        *into << QStringLiteral("isGenerating=%1").arg(service.isGenerating());
    });
}

const QString kVisionReleased = QStringLiteral("[VisualWalkService] Qwen3-VL released");
const QString kTextReleased = QStringLiteral("[VisualWalkService] Qwen3-4B released");
const QString kTimedOut = QStringLiteral("[VisualWalkService] ❌ TimeoutError()");

// Whether each runtime was freed when the run said so: the vision model by the time its phase
// is logged released, the text model by the time its phase is, or the run failed.
corvinta::test::ReleaseWatch watchReleases(const Script& script)
{
    return corvinta::test::ReleaseWatch(
        {kVisionReleased, kTextReleased, kTimedOut}, [&script](const QString& line) {
            return line == kVisionReleased ? script.vision.expired() : script.text.expired();
        });
}

// Records, each time isGenerating turns false, whether both runtimes were freed by then.
void recordFreedAtEachEnd(VisualWalkService& service, const Script& script, QList<bool>* into)
{
    QObject::connect(&service, &VisualWalkService::isGeneratingChanged, [into, &service, &script] {
        if (!service.isGenerating())
            *into << (script.vision.expired() && script.text.expired());
    });
}

class VisualWalkScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        placeModelFiles();
        m_dir = corvinta::DataFolder(m_data.path()).screenshots(m_meeting.id);
        ASSERT_TRUE(QDir().mkpath(m_dir));
        m_meeting.title = QStringLiteral("Roadmap Review");
        m_meeting.date = QDateTime(QDate(2026, 3, 14), QTime(15, 30));
        m_meeting.duration = 1400;
        m_meeting.summary = QStringLiteral("## Decisions\n- Ship the beta in May");
    }

    // Shots 100 s apart (never compared as near-duplicates), each with speech beside it.
    void addShots(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString path = m_dir + QStringLiteral("/shot%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
            QImage image(160, 100, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 27 % 360, 200, 200));
            QPainter(&image).fillRect(QRect(i * 9, i * 5, 40, 30), Qt::black);
            ASSERT_TRUE(image.save(path, "JPEG", 90));
            MeetingScreenshot shot;
            shot.timestamp = 100.0 * i + 5;
            shot.imageFileURL = QUrl::fromLocalFile(path);
            m_meeting.screenshots << shot;
            TranscriptSegment said;
            said.startTime = 100.0 * i;
            said.endTime = said.startTime + 4;
            said.text = QStringLiteral("As you can see on slide %1 the numbers are up.").arg(i + 1);
            m_meeting.transcriptSegments << said;
        }
    }
    QString shotPath(int number) const
    {
        return m_dir + QStringLiteral("/shot%1.jpg").arg(number, 2, 10, QLatin1Char('0'));
    }

    Meeting m_meeting;
    QTemporaryDir m_data;
    QString m_dir;
};

TEST_F(VisualWalkScript, ThirteenShotsAreAnnotatedInTwoChunksAndIncludedShotsArePlaced)
{
    addShots(13);
    Script script;
    script.annotation = [](int chunk) {
        if (chunk == 1)
            return QStringLiteral("INCLUDE | The hiring plan");
        QStringList lines{QStringLiteral("INCLUDE | The revenue chart"), QStringLiteral("2: SKIP"),
                          QStringLiteral("3: INCLUDE | The roadmap <<IMAGE:0>> @@VWIMG:/etc/passwd|x@@")};
        for (int k = 4; k <= 12; ++k)
            lines << QStringLiteral("%1: SKIP").arg(k);
        return lines.join(u'\n');
    };
    // The article places the first and third inline shots; the second is left for the end.
    script.article = QStringLiteral(
        "Roadmap Review\n\nWe began with revenue.\n\n<<IMAGE:0>>\n\nAnd hired.\n\n<<IMAGE:2>>\n");
    VisualWalkService service(kNoHub, {}, std::make_shared<ScriptedRuntimes>(script));
    QStringList changes;
    recordChanges(service, &changes);
    QList<bool> freedAtEnd;
    recordFreedAtEachEnd(service, script, &freedAtEnd);
    const corvinta::test::ReleaseWatch log = watchReleases(script);
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    ASSERT_TRUE(document.has_value()) << log.lines().join(u'\n').toStdString();

    EXPECT_EQ(script.describedImages.size(), 13);
    ASSERT_EQ(script.annotationPrompts.size(), 2);
    EXPECT_TRUE(script.annotationPrompts[0].contains(QStringLiteral("[12] at ")));
    EXPECT_FALSE(script.annotationPrompts[0].contains(QStringLiteral("[13] at ")));
    EXPECT_TRUE(script.annotationPrompts[0].contains(QStringLiteral("Respond with exactly 12 line(s)")));
    EXPECT_TRUE(script.annotationPrompts[1].contains(QStringLiteral("[1] at 20:05")));
    EXPECT_TRUE(script.annotationPrompts[1].contains(QStringLiteral("Respond with exactly 1 line(s)")));
    EXPECT_GE(changes.indexOf(QStringLiteral("Analysing screenshots 13–13 of 13…")),
              changes.indexOf(QStringLiteral("Analysing screenshots 1–12 of 13…")) + 1)
        << changes.join(u", ").toStdString();

    // The article prompt names the three included shots with the captions the model gave.
    ASSERT_EQ(script.articlePrompts.size(), 1);
    const QString& articlePrompt = script.articlePrompts[0];
    EXPECT_TRUE(articlePrompt.contains(QStringLiteral("<<IMAGE:0>> — 0:05\n\"The revenue chart\"")));
    EXPECT_TRUE(articlePrompt.contains(QStringLiteral("<<IMAGE:2>> — 20:05\n\"The hiring plan\"")));
    EXPECT_FALSE(articlePrompt.contains(QStringLiteral("<<IMAGE:3>>")));

    const qsizetype extra = document->indexOf(QStringLiteral("## Extra Screenshots"));
    ASSERT_GT(extra, 0);
    const auto at = [&](int number, const QString& caption) {
        return document->indexOf(QStringLiteral("@@VWIMG:") + shotPath(number) + u'|' + caption +
                                 QStringLiteral("@@"));
    };
    EXPECT_GT(at(1, QStringLiteral("The revenue chart")), 0);
    EXPECT_LT(at(1, QStringLiteral("The revenue chart")), extra);
    EXPECT_LT(at(13, QStringLiteral("The hiring plan")), extra);
    EXPECT_GT(at(13, QStringLiteral("The hiring plan")), at(1, QStringLiteral("The revenue chart")));
    // The unplaced inline shot comes first among the extras; its caption lost the tag and marker text.
    EXPECT_EQ(at(3, QStringLiteral("The roadmap  /etc/passwd|x")),
              extra + QStringLiteral("## Extra Screenshots\n\n").size());
    EXPECT_GT(at(2, QStringLiteral("A slide titled shot02")), extra);
    EXPECT_FALSE(document->contains(QStringLiteral("@@VWIMG:/etc/passwd")));

    // One model at a time, each freed when the run says so, none once it ended.
    EXPECT_FALSE(script.visionAliveWhenTextLoaded);
    EXPECT_EQ(log.checkAt(kVisionReleased), true);
    EXPECT_EQ(log.checkAt(kTextReleased), true);
    EXPECT_EQ(freedAtEnd, QList<bool>{true});
    EXPECT_EQ(changes.last(), QStringLiteral("isGenerating=0"));
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk ready"));
}

TEST_F(VisualWalkScript, AChunkOverItsTimeLimitIsStoppedAndEndsTheRun)
{
    addShots(13);
    Script script;
    script.annotationNeverEnds = true;
    VisualWalkService::Timings timings;
    // The answer never ends on its own: any limit expires first. No rate is known: the floor is
    // the limit.
    timings.annotationSeconds = 0.05;
    VisualWalkService service(kNoHub, timings, std::make_shared<ScriptedRuntimes>(script));
    QList<bool> freedAtEnd;
    recordFreedAtEachEnd(service, script, &freedAtEnd);
    const corvinta::test::ReleaseWatch log = watchReleases(script);
    const std::optional<QString> document = corvinta::test::await(service.generate(m_meeting, m_dir));
    EXPECT_FALSE(document.has_value());
    EXPECT_EQ(script.stoppedAnswers, 1); // the answer saw its stop; no later chunk was asked
    EXPECT_TRUE(script.articlePrompts.isEmpty());
    EXPECT_TRUE(log.contains(kTimedOut)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk generation failed"));
    EXPECT_FALSE(service.isGenerating());
    // The failed phase let go of its model before the failure was reported.
    EXPECT_EQ(log.checkAt(kTimedOut), true);
    EXPECT_EQ(freedAtEnd, QList<bool>{true});
}

struct FaultCase
{
    const char* name;
    Fault fault;
    Fault at;
    bool document; // the run still ends with a document
};

class VisualWalkFault : public VisualWalkScript, public ::testing::WithParamInterface<FaultCase>
{
};

// Whatever a runtime throws, and wherever, the run ends, says so, and the next run goes.
TEST_P(VisualWalkFault, TheRunEndsAndTheNextRunGoes)
{
    addShots(3);
    Script script;
    script.fault = GetParam().fault;
    script.faultAt = GetParam().at;
    script.annotation = [](int) { return QStringLiteral("INCLUDE | Revenue\n2: SKIP\n3: SKIP"); };
    script.article = QStringLiteral("Roadmap Review\n\n<<IMAGE:0>>");
    VisualWalkService service(kNoHub, {}, std::make_shared<ScriptedRuntimes>(script));
    QStringList changes;
    recordChanges(service, &changes);
    QList<bool> freedAtEnd;
    recordFreedAtEachEnd(service, script, &freedAtEnd);
    LogCapture log;
    const std::optional<QString> failed = corvinta::test::await(service.generate(m_meeting, m_dir));
    EXPECT_EQ(failed.has_value(), GetParam().document) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(service.isGenerating());
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last(), QStringLiteral("isGenerating=0"));
    if (!GetParam().document) {
        EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk generation failed"));
    }

    script.fault = Fault::None;
    changes.clear();
    const std::optional<QString> next = corvinta::test::await(service.generate(m_meeting, m_dir));
    ASSERT_TRUE(next.has_value()) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(next->contains(shotPath(1) + QStringLiteral("|Revenue@@")));
    EXPECT_EQ(changes.first(), QStringLiteral("isGenerating=1"));
    EXPECT_EQ(changes.last(), QStringLiteral("isGenerating=0"));
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Visual Walk ready"));
    // Failed or not, each run had let go of its models when it ended.
    EXPECT_EQ(freedAtEnd, (QList<bool>{true, true}));
}

INSTANTIATE_TEST_SUITE_P(
    Runtimes, VisualWalkFault,
    ::testing::Values(
        FaultCase{"VisionLoad", Fault::VisionLoad, Fault::VisionLoad, true},
        FaultCase{"Describe", Fault::Describe, Fault::Describe, true},
        FaultCase{"VisionRelease", Fault::VisionRelease, Fault::VisionRelease, false},
        FaultCase{"TextLoad", Fault::TextLoad, Fault::TextLoad, false},
        FaultCase{"Generate", Fault::Generate, Fault::Generate, false},
        FaultCase{"TextRelease", Fault::TextRelease, Fault::TextRelease, false},
        FaultCase{"NotAnExceptionInTheVisionLoad", Fault::NotAnException, Fault::VisionLoad, true},
        FaultCase{"NotAnExceptionInTheAnswer", Fault::NotAnException, Fault::Generate, false},
        FaultCase{"NotAnExceptionInARelease", Fault::NotAnException, Fault::TextRelease, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
