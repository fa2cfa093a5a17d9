#include "SummarizationService.h"

#include "LocalHttpServer.h"
#include "ModelPaths.h"
#include "ModelRelease.h"
#include "NotesPrompts.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "WaitForTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

using corvinta::test::LocalHttpServer;
using corvinta::test::LogCapture;
using corvinta::test::waitForTask;

namespace {

const QString kEotId = QStringLiteral("test/eot");       // favours the end of turn: empty answers
const QString kRandomId = QStringLiteral("test/random"); // random words until the limit
const QUrl kNoHub(QStringLiteral("http://127.0.0.1:9"));

QString fixture(const char* name)
{
    return corvinta::test::fixturesDir() + u'/' + QString::fromUtf8(name);
}

QString installModel(const QString& id, const char* fixtureName)
{
    const QString path = corvinta::ModelPaths::modelDir(id) + QStringLiteral("/tiny-Q4_K_M.gguf");
    if (!QFile::exists(path))
        QFile::copy(fixture(fixtureName), path);
    return path;
}

bool fileIsMapped(const QString& path)
{
    return corvinta::test::isFileMapped(path);
}

// Every observable change, in order, as "field=value".
class Recorder
{
public:
    explicit Recorder(SummarizationService& s)
    {
        QObject::connect(&s, &SummarizationService::isSummarizingChanged,
                         [&] { add(u"isSummarizing", s.isSummarizing()); });
        QObject::connect(&s, &SummarizationService::progressChanged, [&] {
            progress << s.progress();
            add(u"progress", s.progress());
        });
        QObject::connect(&s, &SummarizationService::statusMessageChanged,
                         [&] { add(u"status", s.statusMessage()); });
        QObject::connect(&s, &SummarizationService::chunkProgressChanged,
                         [&] { add(u"chunk", s.chunkProgress()); });
        QObject::connect(&s, &SummarizationService::isLoadingModelChanged,
                         [&] { add(u"loading", s.isLoadingModel()); });
        QObject::connect(&s, &SummarizationService::modelLoadProgressChanged,
                         [&] { add(u"loadProgress", s.modelLoadProgress()); });
    }
    QStringList changes;
    QList<double> progress;
    QStringList of(QStringView field) const
    {
        QStringList values;
        for (const QString& change : changes)
            if (change.startsWith(field.toString() + u'='))
                values << change.mid(field.size() + 1);
        return values;
    }

private:
    void add(QStringView field, const QVariant& value)
    {
        changes << field.toString() + u'=' + value.toString();
    }
};

QString longTranscript(int sentences)
{
    QStringList list;
    for (int i = 0; i < sentences; ++i)
        list << QStringLiteral("Speaker %1 reports that item %2 is on track for the release.")
                    .arg(i % 3)
                    .arg(i);
    return list.join(u' ');
}

TEST(SummarizationLoadTest, LoadsFromTheModelFolderAndWarmsUp)
{
    installModel(kEotId, "qwen3-tiny-eot.gguf");
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    Recorder rec(service);
    LogCapture logs;
    waitForTask(service.loadModel(kEotId));
    EXPECT_TRUE(service.holdsModel());
    EXPECT_EQ(service.modelId(), kEotId);
    EXPECT_EQ(rec.of(u"status"),
              (QStringList{QStringLiteral("Loading AI model…"), QStringLiteral("Verifying model…"),
                           QStringLiteral("LLM ready")}));
    EXPECT_EQ(rec.of(u"loadProgress"), (QStringList{QStringLiteral("0.05"), QStringLiteral("0.75"),
                                                    QStringLiteral("0.8"), QStringLiteral("1")}));
    EXPECT_EQ(rec.of(u"loading"), (QStringList{QStringLiteral("true"), QStringLiteral("false")}));
    EXPECT_TRUE(logs.contains(QStringLiteral("[SummarizationService] ✅ Ready: test/eot")));

    // A held model is kept even when another id is asked for; the id is still recorded.
    rec.changes.clear();
    waitForTask(service.loadModel(QStringLiteral("other/model")));
    EXPECT_EQ(service.modelId(), u"other/model");
    EXPECT_TRUE(service.holdsModel());
    EXPECT_TRUE(rec.of(u"status").isEmpty());

    const QString path = corvinta::ModelPaths::modelDir(kEotId) + QStringLiteral("/tiny-Q4_K_M.gguf");
    EXPECT_TRUE(fileIsMapped(path));
    service.unloadModel();
    EXPECT_FALSE(service.holdsModel());
    EXPECT_FALSE(fileIsMapped(path)); // the memory went back
    EXPECT_TRUE(logs.contains(QStringLiteral("[SummarizationService] Model unloaded and memory returned")));
    EXPECT_TRUE(service.statusMessage().isEmpty());
    EXPECT_EQ(service.modelLoadProgress(), 1.0);
}

// An unload asked the moment the load reports ready (a screen reacting to the status) finds the
// service the model's only holder: nothing of the load (its locals, its races, the warm-up's
// job) keeps the weights mapped behind the log line.
TEST(SummarizationLoadTest, AnUnloadAskedAsTheLoadReportsReadyReturnsTheMemory)
{
    const QString path = installModel(kEotId, "qwen3-tiny-eot.gguf");
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    const QString unloaded = QStringLiteral("[SummarizationService] Model unloaded and memory returned");
    corvinta::test::ReleaseWatch watch({unloaded}, [&](const QString&) { return !fileIsMapped(path); });
    bool asked = false;
    QObject::connect(&service, &SummarizationService::statusMessageChanged, [&] {
        if (asked || service.statusMessage() != u"LLM ready")
            return;
        asked = true;
        EXPECT_TRUE(fileIsMapped(path));
        service.unloadModel();
    });
    waitForTask(service.loadModel(kEotId));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(service.holdsModel());
    EXPECT_EQ(watch.checkAt(unloaded), true) << watch.lines().join(u'\n').toStdString();
    EXPECT_TRUE(watch.contains(QStringLiteral("[SummarizationService] ✅ Ready: test/eot")));
}

// A limit that has run out fails the warm-up before it starts, however fast the model would
// answer, and the loaded weights are gone by the time the failure is logged.
TEST(SummarizationLoadTest, WarmUpOverItsLimitFailsTheLoad)
{
    const QString path = installModel(kEotId, "qwen3-tiny-eot.gguf");
    SummarizationService::Timings timings;
    timings.warmUpSeconds = 0.0;
    SummarizationService service(kNoHub, timings, corvinta::test::kEngineThreads);
    const QString failed = QStringLiteral("[SummarizationService] ❌ Load failed: Operation timed out.");
    corvinta::test::ReleaseWatch logs({failed}, [&](const QString&) { return !fileIsMapped(path); });
    EXPECT_THROW(waitForTask(service.loadModel(kEotId)), SummarizationService::TimeoutError);
    EXPECT_FALSE(service.holdsModel());
    EXPECT_FALSE(service.isLoadingModel());
    EXPECT_EQ(service.statusMessage(), u"Failed to load LLM");
    EXPECT_EQ(service.modelLoadProgress(), 0.8);
    EXPECT_EQ(logs.checkAt(failed), true) << logs.lines().join(u'\n').toStdString();
}

class HubLoadTest : public ::testing::Test
{
protected:
    void publish(const QByteArray& body, LocalHttpServer::Route fileRoute)
    {
        server.publishRepository(hubRepo(),
                                 QList<LocalHttpServer::HubFile>{{QStringLiteral("m-Q4_K_M.gguf"), body}});
        server.setRoute(fileTarget(), fileRoute);
    }
    QString hubRepo() const { return QStringLiteral("hub/") + repo; }
    QByteArray fileTarget() const
    {
        return LocalHttpServer::hubFileTarget(hubRepo(), QStringLiteral("m-Q4_K_M.gguf"));
    }
    QString repo;
    LocalHttpServer server;
};

TEST_F(HubLoadTest, DownloadsAMissingModelWithProgress)
{
    repo = QStringLiteral("download-ok");
    QFile file(fixture("qwen3-tiny-eot.gguf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray body = file.readAll();
    publish(body, {200, body, {}, -1, 4 * 1024 * 1024, 1});
    SummarizationService service(server.url(), {}, corvinta::test::kEngineThreads);
    Recorder rec(service);
    waitForTask(service.loadModel(QStringLiteral("hub/") + repo));
    EXPECT_TRUE(service.holdsModel());
    const QStringList status = rec.of(u"status");
    ASSERT_GE(status.size(), 4);
    EXPECT_EQ(status.first(), u"Downloading AI model…");
    EXPECT_TRUE(status[1].startsWith(u"Downloading… ") && status[1].endsWith(u'%'))
        << status[1].toStdString();
    EXPECT_EQ(status.mid(status.size() - 2),
              (QStringList{QStringLiteral("Verifying model…"), QStringLiteral("LLM ready")}));
    for (const QString& value : rec.of(u"loadProgress")) {
        EXPECT_GE(value.toDouble(), 0.05);
        EXPECT_LE(value.toDouble(), 1.0);
    }
    EXPECT_TRUE(rec.of(u"loadProgress").contains(u"0.75"));
}

// Two loads at once (the start-up load beside a regeneration) share one download and one
// model: the server sees one request and the file arrives whole.
TEST_F(HubLoadTest, TwoConcurrentLoadsMakeOneDownload)
{
    repo = QStringLiteral("download-twice");
    QFile file(fixture("qwen3-tiny-eot.gguf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray body = file.readAll();
    publish(body, {200, body, {}, -1, 1024 * 1024, 2});
    SummarizationService service(server.url(), {});
    auto first = service.loadModel(QStringLiteral("hub/") + repo);
    auto second = service.loadModel(QStringLiteral("hub/") + repo);
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    EXPECT_TRUE(service.holdsModel());
    EXPECT_EQ(server.requestCount(fileTarget()), 1);
    QFile downloaded(corvinta::ModelPaths::modelDir(QStringLiteral("hub/") + repo) +
                     QStringLiteral("/m-Q4_K_M.gguf"));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), body);
    EXPECT_FALSE(QFile::exists(downloaded.fileName() + QStringLiteral(".part")));
}

// A model file that is there but cannot be loaded is checked against the hub's listing: one the
// listing does not confirm (another digest at the same size, another size) is fetched again and
// the good file loads; one the listing confirms is not fetched again, and the load fails.
TEST_F(HubLoadTest, APresentFileThatCannotLoadIsFetchedAgainUnlessTheHubConfirmsIt)
{
    QFile file(fixture("qwen3-tiny-eot.gguf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    QByteArray sameSize = good;
    sameSize.replace(0, 4, "XXXX"); // not a GGUF file any more
    const QByteArray truncated = good.left(good.size() / 2);
    struct Case
    {
        const char* name;
        QByteArray onDisk;
        QByteArray listed; // what the hub serves
        bool fetched;
    };
    const Case cases[] = {
        {"damaged-same-size", sameSize, good, true},
        {"truncated", truncated, good, true},
        {"hub-confirms-it", sameSize, sameSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        repo = QStringLiteral("refetch-") + QString::fromUtf8(c.name);
        server.publishRepository(
            hubRepo(), QList<LocalHttpServer::HubFile>{{QStringLiteral("m-Q4_K_M.gguf"), c.listed}});
        server.setRoute(fileTarget(), {200, c.listed, {}, -1, 4 * 1024 * 1024, 1});
        const QString onDisk = corvinta::ModelPaths::modelDir(hubRepo()) + QStringLiteral("/m-Q4_K_M.gguf");
        QDir().mkpath(QFileInfo(onDisk).absolutePath());
        QFile local(onDisk);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(local.write(c.onDisk), c.onDisk.size());
        local.close();

        SummarizationService service(server.url(), {}, corvinta::test::kEngineThreads);
        LogCapture logs;
        bool failed = false;
        try {
            waitForTask(service.loadModel(hubRepo()));
        } catch (const std::exception&) {
            failed = true;
        }
        const std::string shown = logs.lines().join(u'\n').toStdString();
        EXPECT_TRUE(logs.containsPrefix(
            QStringLiteral("[SummarizationService] The model file could not be loaded (")))
            << shown;
        EXPECT_EQ(server.requestCount(fileTarget()), c.fetched ? 1 : 0) << shown;
        EXPECT_EQ(failed, !c.fetched) << shown;
        EXPECT_EQ(service.holdsModel(), c.fetched);
        QFile after(onDisk);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), c.listed);
    }
}

// Offline, a file that cannot be loaded stays where it is and the load fails with its error.
// A service closed while its load waits for the hub (the application's quit, a test's state
// going) leaves the load nothing of it to touch when the reply comes at last.
TEST_F(HubLoadTest, AServiceClosedWhileItsLoadWaitsForTheHub)
{
    repo = QStringLiteral("closed-while-listing");
    publish(QByteArray("not a model"), {200, QByteArray("not a model")});
    auto listing = server.route(LocalHttpServer::hubListingTarget(hubRepo()));
    ASSERT_TRUE(listing);
    listing->held = true;
    server.setRoute(LocalHttpServer::hubListingTarget(hubRepo()), *listing);
    auto service = std::make_unique<SummarizationService>(server.url(), SummarizationService::Timings{});
    std::optional<QCoro::Task<void>> load(service->loadModel(QStringLiteral("hub/") + repo));
    ASSERT_TRUE(corvinta::test::waitUntil(
        [&] { return server.requestCount(LocalHttpServer::hubListingTarget(hubRepo())) == 1; }, 60000));
    service.reset();
    server.releaseHeld();
    bool failed = false;
    auto waiting = [](QCoro::Task<void> task, bool* failed) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            *failed = true;
        }
    }(std::move(*load), &failed);
    EXPECT_TRUE(corvinta::test::waitUntil([&] { return failed; }, 60000));
}

TEST(SummarizationLoadTest, APresentFileThatCannotLoadStaysWhenTheHubIsOut)
{
    const QString id = QStringLiteral("test/damaged");
    const QString path = corvinta::ModelPaths::modelDir(id) + QStringLiteral("/tiny-Q4_K_M.gguf");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    LogCapture logs;
    EXPECT_ANY_THROW(waitForTask(service.loadModel(id)));
    EXPECT_TRUE(
        logs.containsPrefix(QStringLiteral("[SummarizationService] The model file could not be checked: ")))
        << logs.lines().join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 4096);
    EXPECT_FALSE(service.holdsModel());
}

TEST_F(HubLoadTest, FailedDownloadKeepsItsLastProgress)
{
    repo = QStringLiteral("download-cut");
    const QByteArray body(100000, 'g');
    // A fifth of the file arrives, then the connection ends.
    publish(body, {200, body.left(20000), {}, body.size(), 20000, 1});
    SummarizationService service(server.url(), {}, corvinta::test::kEngineThreads);
    EXPECT_ANY_THROW(waitForTask(service.loadModel(QStringLiteral("hub/") + repo)));
    EXPECT_EQ(service.statusMessage(), u"Failed to load LLM");
    EXPECT_NEAR(service.modelLoadProgress(), 0.19, 1e-9);
    EXPECT_FALSE(service.isLoadingModel());
    EXPECT_FALSE(QFile::exists(corvinta::ModelPaths::modelDir(QStringLiteral("hub/") + repo) +
                               QStringLiteral("/m-Q4_K_M.gguf")));
}

TEST_F(HubLoadTest, ProgressReportsBecomeLoadProgressAndStatus)
{
    repo = QStringLiteral("download-steps");
    const QByteArray body(1000, 'z'); // arrives whole, but is no model
    publish(body, {200, body, {}, -1, 425, 80});
    SummarizationService service(server.url(), {}, corvinta::test::kEngineThreads);
    Recorder rec(service);
    EXPECT_ANY_THROW(waitForTask(service.loadModel(QStringLiteral("hub/") + repo)));
    // The network may deliver the chunks together: each report that arrives maps to
    // 0.05 + 0.7 * fraction with "Downloading… N%" (0.425 -> 0.3475 and 42 %); the whole file,
    // 1.0, maps to 0.75 with the status left alone. (The hub's first report, 0, changes only
    // the status.)
    const QStringList changes = rec.changes;
    ASSERT_GE(changes.size(), 5);
    EXPECT_EQ(changes.mid(0, 4),
              (QStringList{QStringLiteral("loading=true"), QStringLiteral("loadProgress=0.05"),
                           QStringLiteral("status=Downloading AI model…"),
                           QStringLiteral("status=Downloading… 0%")}));
    qsizetype i = 4;
    for (; i + 1 < changes.size() && changes[i + 1].startsWith(u"status=Downloading… "); i += 2) {
        ASSERT_TRUE(changes[i].startsWith(u"loadProgress=")) << changes[i].toStdString();
        const double fraction = (changes[i].mid(13).toDouble() - 0.05) / 0.7;
        EXPECT_EQ(changes[i + 1],
                  QStringLiteral("status=Downloading… %1%").arg(int(fraction * 100.0 + 1e-6)));
    }
    EXPECT_EQ(changes.value(i), u"loadProgress=0.75");
    EXPECT_EQ(rec.of(u"status").last(), u"Failed to load LLM");
    EXPECT_EQ(service.modelLoadProgress(), 0.75);
}

TEST(SummarizeTest, BlankTranscriptDoesNothing)
{
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    Recorder rec(service);
    EXPECT_FALSE(waitForTask(service.summarize(QStringLiteral("  \n\t \n "))).has_value());
    EXPECT_TRUE(rec.changes.isEmpty());
}

TEST(SummarizeTest, ModelThatCannotLoadGivesNone)
{
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    EXPECT_ANY_THROW(waitForTask(service.loadModel(QStringLiteral("missing/model"))));
    Recorder rec(service);
    EXPECT_FALSE(waitForTask(service.summarize(QStringLiteral("Some words were said."))).has_value());
    EXPECT_EQ(service.statusMessage(), u"Failed to load LLM");
    EXPECT_FALSE(rec.of(u"isSummarizing").contains(u"true"));
}

TEST(SummarizeTest, RunPublishesEachStepAndReleasesTheModel)
{
    const QString path = installModel(kEotId, "qwen3-tiny-eot.gguf");
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    EXPECT_ANY_THROW(waitForTask(service.loadModel(QStringLiteral("missing/model"))));
    waitForTask(service.loadModel(kEotId)); // the run uses the held model
    Recorder rec(service);
    const QString released = QStringLiteral("[SummarizationService] Model weights released");
    corvinta::test::ReleaseWatch logs({released}, [&](const QString&) { return !fileIsMapped(path); });
    const QString transcript = longTranscript(220); // three segments
    ASSERT_EQ(SummarizationService::segmentTranscript(transcript).size(), 3);

    const auto result =
        waitForTask(service.summarize(QStringLiteral("  ") + transcript + QStringLiteral("\n")));
    ASSERT_TRUE(result.has_value());
    const QString none = QStringLiteral("*(No notes generated for this segment)*");
    EXPECT_EQ(result->notes, QStringList({none, none, none}).join(QStringLiteral("\n\n---\n\n")));
    EXPECT_TRUE(result->title.startsWith(u"Meeting "));
    EXPECT_TRUE(result->briefSummary.isEmpty());

    const QStringList expected{QStringLiteral("isSummarizing=true"),
                               QStringLiteral("progress=0.05"),
                               QStringLiteral("status=Taking notes 1 of 3…"),
                               QStringLiteral("chunk=1 / 3"),
                               QStringLiteral("progress=0.1"),
                               QStringLiteral("status=Taking notes 2 of 3…"),
                               QStringLiteral("chunk=2 / 3"),
                               QStringLiteral("progress=") + QVariant(1.0 / 3.0 * 0.8 + 0.1).toString(),
                               QStringLiteral("status=Taking notes 3 of 3…"),
                               QStringLiteral("chunk=3 / 3"),
                               QStringLiteral("progress=") + QVariant(2.0 / 3.0 * 0.8 + 0.1).toString(),
                               QStringLiteral("status=Generating summary…"),
                               QStringLiteral("isSummarizing=false"),
                               QStringLiteral("chunk="),
                               QStringLiteral("progress=1"),
                               QStringLiteral("status=Notes complete")};
    EXPECT_EQ(rec.changes, expected);

    EXPECT_TRUE(logs.contains(
        QStringLiteral("[SummarizationService] 3 segment(s) for %1 chars").arg(transcript.size())));
    EXPECT_TRUE(logs.contains(QStringLiteral("[SummarizationService] Segment 2/3 done (39 chars)")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[SummarizationService] ✅ title='") + result->title + u'\''));
    // The weights were unmapped when the line said so: the pipeline's steps and jobs only
    // borrowed the model.
    EXPECT_EQ(logs.checkAt(released), true);
    EXPECT_FALSE(service.holdsModel());
    EXPECT_FALSE(fileIsMapped(path));
}

// An unload asked while a run takes notes leaves the model to the run (the log says so) and the
// run frees it by the time it says the weights are released.
TEST(SummarizeTest, AnUnloadDuringARunLeavesTheModelToTheRun)
{
    const QString path = installModel(kEotId, "qwen3-tiny-eot.gguf");
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    waitForTask(service.loadModel(kEotId));
    const QString released = QStringLiteral("[SummarizationService] Model weights released");
    corvinta::test::ReleaseWatch logs({released}, [&](const QString&) { return !fileIsMapped(path); });
    bool asked = false;
    bool mappedAfterTheUnload = false;
    QObject::connect(&service, &SummarizationService::statusMessageChanged, [&] {
        if (asked || !service.statusMessage().startsWith(u"Taking notes 1 of"))
            return;
        asked = true;
        service.unloadModel();
        mappedAfterTheUnload = fileIsMapped(path);
    });
    const auto result = waitForTask(service.summarize(QStringLiteral("Alice: the launch moves to May.")));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(result.has_value());
    EXPECT_TRUE(mappedAfterTheUnload) << "the run keeps its model";
    EXPECT_TRUE(logs.contains(QStringLiteral(
        "[SummarizationService] Model unloaded; the running summary frees its model when it ends")));
    EXPECT_EQ(logs.checkAt(released), true);
    EXPECT_FALSE(service.holdsModel());
}

// When every segment fails there are no notes: the run reports a failure (no result, the status
// says so) rather than passing the raw transcript off as notes.
TEST(SummarizeTest, EverySegmentOverItsLimitIsAFailureNotNotes)
{
    installModel(kRandomId, "qwen3-tiny.gguf");
    SummarizationService::Timings timings;
    timings.segmentSeconds = 0.0; // run out: no rate stretches it
    auto speed = std::make_shared<corvinta::RunSpeedBook>();
    SummarizationService service(kNoHub, timings, corvinta::test::kEngineThreads, speed);
    waitForTask(service.loadModel(kRandomId));
    speed->setMeasuredSpeed(kRandomId, {1.0, 0.1}); // rates that would stretch a floor to hours
    Recorder rec(service);
    LogCapture logs;
    const QString transcript = longTranscript(150);
    const QStringList segments = SummarizationService::segmentTranscript(transcript);
    ASSERT_EQ(segments.size(), 2);

    const auto result = waitForTask(service.summarize(transcript));
    // Two segments, each failed at its limit before it started; no summary is attempted.
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(service.statusMessage(), u"Notes failed");
    EXPECT_TRUE(logs.contains(QStringLiteral(
        "[SummarizationService] ⚠️ Segment 1 failed (Operation timed out.), preserving raw transcript")));
    EXPECT_TRUE(logs.contains(QStringLiteral(
        "[SummarizationService] ⚠️ Segment 2 failed (Operation timed out.), preserving raw transcript")));
    EXPECT_FALSE(logs.contains(
        QStringLiteral("[SummarizationService] ⚠️ Brief summary failed: Operation timed out.")));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[SummarizationService] Time limit for segment 1/2: 0 s (run out)")));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[SummarizationService] Time limit for segment 2/2: 0 s (run out)")));

    EXPECT_FALSE(service.holdsModel());
}

// The floor alone (a millisecond) would stop the run almost at once; slow rates set by the test
// stretch the limit to what this machine would need at them, and the run's own rates are stored
// for the next one.
TEST(SummarizeTest, TheLimitIsTheFloorScaledByTheMeasuredRates)
{
    installModel(kEotId, "qwen3-tiny-eot.gguf"); // short answers: the limit is what counts
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("model_speed.json"));
    SummarizationService::Timings timings;
    timings.segmentSeconds = 0.001;
    auto speed = std::make_shared<corvinta::RunSpeedBook>(file);
    SummarizationService service(kNoHub, timings, corvinta::test::kEngineThreads, speed);
    waitForTask(service.loadModel(kEotId));
    ASSERT_TRUE(speed->speed(kEotId)) << "the warm-up leaves an estimate";
    speed->setMeasuredSpeed(kEotId, {10.0, 1.0});
    LogCapture logs;
    const QString transcript = QStringLiteral("Alice: the launch moves to May.");
    const auto result = waitForTask(service.summarize(transcript));

    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->notes, NotesPrompts::failedSegmentText(transcript, 0, 1));
    EXPECT_FALSE(logs.contains(QStringLiteral(
        "[SummarizationService] ⚠️ Segment 1 failed (Operation timed out.), preserving raw transcript")));
    const QString prefix = QStringLiteral("[SummarizationService] Time limit for segment 1/1: ");
    const QString line = logs.firstWithPrefix(prefix);
    static const QRegularExpression form(
        QStringLiteral("^(\\d+) s \\(3 × (\\d+) prompt tokens at 10\\.0/s \\+ 1800 at 1\\.0/s\\)$"));
    const QRegularExpressionMatch match = form.match(line.mid(prefix.size()));
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const int promptTokens = match.captured(2).toInt();
    EXPECT_GT(promptTokens, 0);
    EXPECT_NEAR(match.captured(1).toDouble(), 3.0 * (promptTokens / 10.0 + 1800.0), 0.5);

    // The run measured its own rates, and they are in the file.
    const auto measured = speed->speed(kEotId);
    ASSERT_TRUE(measured);
    EXPECT_NE(measured->promptTokensPerSecond, 10.0);
    const corvinta::RunSpeedBook stored(file);
    ASSERT_TRUE(stored.speed(kEotId));
    EXPECT_DOUBLE_EQ(stored.speed(kEotId)->promptTokensPerSecond, measured->promptTokensPerSecond);
    EXPECT_DOUBLE_EQ(stored.speed(kEotId)->generatedTokensPerSecond, measured->generatedTokensPerSecond);
}

TEST(SummarizeTest, EachGeneratedChunkStepsTheProgress)
{
    installModel(kRandomId, "qwen3-tiny.gguf");
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    waitForTask(service.loadModel(kRandomId));
    Recorder rec(service);
    // What counts here is the progress on the way, not the notes.
    static_cast<void>(waitForTask(service.summarize(QStringLiteral("Alice: the launch moves to May."))));
    // From 0.1 at the segment start, chunk by chunk in steps of 0.0015, never above 0.98.
    ASSERT_GE(rec.progress.size(), 3);
    EXPECT_EQ(rec.progress[0], 0.05);
    EXPECT_EQ(rec.progress[1], 0.1);
    // The segment's chunks, then the summary's: random words run to the token limits, so the
    // last step stops at the cap.
    ASSERT_GE(rec.progress.size(), 4);
    for (qsizetype i = 2; i + 1 < rec.progress.size(); ++i) {
        EXPECT_LE(rec.progress[i], 0.98);
        const double step = rec.progress[i] - rec.progress[i - 1];
        if (rec.progress[i] == 0.98)
            EXPECT_LE(step, 0.0015 + 1e-9) << i;
        else
            EXPECT_NEAR(step, 0.0015, 1e-9) << i;
    }
    EXPECT_EQ(rec.progress.last(), 1.0);
}

} // namespace

// A regeneration asked while a meeting's notes are being written waits for that run and takes
// its model over: one load, one model in memory, and both get their notes. The model goes when
// the last run ends.
TEST(SummarizeTest, ARunAskedDuringAnotherWaitsAndSharesItsModel)
{
    const QString path = installModel(kEotId, "qwen3-tiny-eot.gguf");
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    waitForTask(service.loadModel(kEotId)); // the model id the runs load
    service.unloadModel();
    LogCapture logs;
    int summarizingTurns = 0;
    QObject::connect(&service, &SummarizationService::isSummarizingChanged, [&] {
        if (service.isSummarizing())
            ++summarizingTurns;
    });
    auto first = service.summarize(QStringLiteral("Alice: the launch moves to May."));
    // Asked before the first run's load has ended.
    ASSERT_TRUE(service.isLoadingModel());
    auto second = service.summarize(QStringLiteral("Bob: the budget is approved."));
    const auto firstNotes = waitForTask(std::move(first));
    const auto secondNotes = waitForTask(std::move(second));
    EXPECT_TRUE(firstNotes.has_value());
    EXPECT_TRUE(secondNotes.has_value());
    EXPECT_EQ(summarizingTurns, 2);
    const QStringList lines = logs.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("[SummarizationService] ✅ Ready: ")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("[SummarizationService] Model handed to the next run")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("[SummarizationService] Model weights released")), 1);
    EXPECT_FALSE(service.holdsModel());
    EXPECT_FALSE(fileIsMapped(path));
}

// stopEngineJobs() (the quit) stops a generation at its next token rather than at its end, the
// run yields no notes, and later runs and loads are refused at once.
TEST(SummarizeTest, StoppingTheEngineJobsEndsTheRunningGenerationAndRefusesLaterOnes)
{
    installModel(kRandomId, "qwen3-tiny.gguf"); // never ends its turn by itself
    SummarizationService service(kNoHub, {}, corvinta::test::kEngineThreads);
    waitForTask(service.loadModel(kRandomId));
    LogCapture logs;
    bool stopped = false;
    QObject::connect(&service, &SummarizationService::progressChanged, [&] {
        // A generated chunk moved the progress past the segment's start.
        if (stopped || !service.isSummarizing() || service.progress() <= 0.1 + 1e-9)
            return;
        stopped = true;
        service.stopEngineJobs();
    });
    const auto result = waitForTask(service.summarize(longTranscript(150))); // two segments
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(result.has_value());
    const QStringList lines = logs.lines();
    const QString stopLine =
        logs.firstWithPrefix(QStringLiteral("[SummarizationService] Generation stopped after "));
    static const QRegularExpression form(QStringLiteral("after (\\d+) of 1800 tokens$"));
    const QRegularExpressionMatch match = form.match(stopLine);
    ASSERT_TRUE(match.hasMatch()) << lines.join(u'\n').toStdString();
    EXPECT_LT(match.captured(1).toInt(), 1800);
    EXPECT_FALSE(logs.containsPrefix(QStringLiteral("[SummarizationService] Time limit for segment 2/2")))
        << "the second segment is not started";
    EXPECT_FALSE(logs.containsPrefix(QStringLiteral("[SummarizationService] Time limit for the summary")));
    EXPECT_FALSE(service.holdsModel());

    EXPECT_FALSE(
        waitForTask(service.summarize(QStringLiteral("Alice: the launch moves to May."))).has_value());
    EXPECT_ANY_THROW(waitForTask(service.loadModel(kRandomId)));
    EXPECT_FALSE(service.holdsModel());
}
