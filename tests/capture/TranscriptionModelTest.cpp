/*
 * Runs the transcription service with the real whisper.cpp engine on a tiny model and checks what
 * a user of the service can observe: results, progress, status texts, log lines and files on disk.
 * The suite prepares one installed model and one M4A recording that the tests share, while each
 * test makes its own service and engine. The tests go through whole runs, bad audio, loads that
 * are shared, fail or time out, downloads from a local hub server, and stops during a run. Log
 * order serves as evidence that the model's memory was freed before the service said so.
 */
#include "../platform/speech/SpeechTestMedia.h"
#include "LocalHttpServer.h"
#include "ModelCatalogue.h"
#include "ModelPaths.h"
#include "SpeechVariants.h"
#include "TestSupport.h"
#include "TranscriptionService.h"
#include "TranscriptionTestSupport.h"
#include "WhisperSpeechEngine.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

QString timedModel()
{
    return test::fixturesDir() + QStringLiteral("/ggml-tiny-en-timed.bin");
}
QString speechWav()
{
    return test::fixturesDir() + QStringLiteral("/speech-en.wav");
}

// The real whisper.cpp engine with the timed tiny model in place of this computer's
// recommended variant, and the fixture speech as M4A. Nothing can be downloaded: the hub host
// is a closed port.
class TranscriptionModelTest : public ::testing::Test
{
protected:
    // The temporary directory has to exist before the conversion, because speechM4a() points into
    // it. The model is installed once for the whole suite, so a test that removes it must put it
    // back.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QFileInfo::exists(timedModel()));
        ASSERT_TRUE(QFileInfo::exists(speechWav()));
        s_dir = new QTemporaryDir();
        ASSERT_TRUE(test::convertAudio(speechWav(), speechM4a()));
        installModel();
    }
    // Deleting the QTemporaryDir also removes the directory itself, with the M4A and the long
    // recordings that some tests write there.
    static void TearDownTestSuite() { delete s_dir; }

    // The path where a load without a variant name expects its file, so installing the tiny model
    // here makes it stand in for the recommended one.
    static QString modelFile()
    {
        return speech::variantModelFile(ModelPaths::base(), speech::recommendedVariantForThisComputer());
    }
    // QFile::copy() neither overwrites a file nor creates folders, so the folder is made and the
    // old file removed first.
    static void installModel()
    {
        QDir().mkpath(QFileInfo(modelFile()).absolutePath());
        QFile::remove(modelFile());
        ASSERT_TRUE(QFile::copy(timedModel(), modelFile()));
    }
    static QString speechM4a() { return s_dir->path() + QStringLiteral("/speech.m4a"); }

    // Each service gets an engine of its own, so nothing loaded in one test carries over to the
    // next. In a TimeLimits given as two numbers, the first limits the download and the second the
    // load of the model.
    std::unique_ptr<TranscriptionService>
    makeService(TranscriptionService::TimeLimits limits = {},
                QUrl hubHost = QUrl(QStringLiteral("http://127.0.0.1:1")))
    {
        auto engine = std::make_shared<speech::WhisperSpeechEngine>(hubHost, corvinta::test::kEngineThreads);
        return std::make_unique<TranscriptionService>(engine, limits);
    }

    // Owned by the suite: set in SetUpTestSuite() and deleted in TearDownTestSuite().
    static inline QTemporaryDir* s_dir = nullptr;
};

// For each line of the log that says the model's memory went back (`released`), whether the
// whisper.cpp context of the model loaded before it had been freed by then.
QList<bool> freedBeforeEachRelease(const QStringList& lines, const QString& released)
{
    // One flag follows the log in order: an "initialised" line sets it, a "Model freed" line
    // clears it, and each released line records its opposite. Initialised, freed, released gives
    // {true}; initialised, released, freed gives {false}. A released line with no load before it
    // also gives true, so a caller should compare the whole list, length included.
    QList<bool> freed;
    bool loaded = false;
    for (const QString& line : lines) {
        if (line == u"[TranscriptionService] ✅ Whisper engine initialised")
            loaded = true;
        else if (line.startsWith(u"[WhisperModel] Model freed: "))
            loaded = false;
        else if (line == released)
            freed << !loaded;
    }
    return freed;
}

// Both texts are compared with whole log lines, so they must match the service's wording exactly.
const QString kWeightsReleased = QStringLiteral("[TranscriptionService] Model weights released");
const QString kUnloaded = QStringLiteral("[TranscriptionService] Model unloaded and memory returned");

TEST_F(TranscriptionModelTest, TranscribesAndReleasesTheModelEveryTime)
{
    auto service = makeService();
    test::LogCapture log;
    QList<bool> transcribing;
    QObject::connect(service.get(), &TranscriptionService::isTranscribingChanged,
                     [&] { transcribing << service->isTranscribing(); });

    // The second run uses the same service, which shows that releasing the model after the first
    // leaves it able to load again.
    for (int run = 0; run < 2; ++run) {
        // The spy is new in each run, so its two signals are the loading flag going on and off for
        // this run alone.
        QSignalSpy loading(service.get(), &TranscriptionService::isLoadingModelChanged);
        const QList<TranscriptSegment> segments =
            QCoro::waitFor(service->transcribe(QUrl::fromLocalFile(speechM4a())));
        EXPECT_EQ(loading.count(), 2) << "every run loads the model again";
        ASSERT_FALSE(segments.isEmpty());
        QSet<QUuid> ids;
        // Carries the end of the last segment forward: segments must come in time order without
        // overlap, though one may start exactly where the one before it ended.
        double previousEnd = 0;
        for (const auto& segment : segments) {
            EXPECT_FALSE(segment.text.isEmpty());
            EXPECT_EQ(segment.text, segment.text.trimmed());
            EXPECT_FALSE(segment.text.contains(QStringLiteral("<|")));
            EXPECT_GE(segment.startTime, previousEnd);
            EXPECT_GE(segment.endTime, segment.startTime);
            EXPECT_GE(segment.confidence, 0.0);
            EXPECT_LE(segment.confidence, 1.0);
            EXPECT_FALSE(segment.speakerId.has_value());
            ids.insert(segment.id);
            previousEnd = segment.endTime;
        }
        // A set drops duplicates, so equal sizes mean that no id occurs twice.
        EXPECT_EQ(ids.size(), segments.size());
        EXPECT_FALSE(service->hasLoadedModel());
        EXPECT_FALSE(service->isTranscribing());
        EXPECT_DOUBLE_EQ(service->progress(), 1.0);
        EXPECT_EQ(service->statusMessage(), QStringLiteral("Transcription complete"));
    }
    // The exact list also rules out a signal that repeats the same value.
    EXPECT_EQ(transcribing, (QList<bool>{true, false, true, false}));
    // Each run's model was freed before the run said so: the transcription's steps and the
    // engine's job only borrowed it or let go of it first.
    EXPECT_EQ(freedBeforeEachRelease(log.lines(), kWeightsReleased), (QList<bool>{true, true}))
        << log.lines().join(u'\n').toStdString();
}

struct BadInputCase
{
    const char* name;
    // A pointer to member lets the static table name a file before it exists; the test applies it
    // to the BadInputs it has just made.
    QString test::BadInputs::*path;
};

// GoogleTest runs the inherited suite setup for this suite too, so it has its own temporary
// directory and M4A from which the damaged files are made.
class TranscriptionBadInputs : public TranscriptionModelTest,
                               public ::testing::WithParamInterface<BadInputCase>
{
};

TEST_P(TranscriptionBadInputs, GiveEmptyListAndClearLogLine)
{
    QTemporaryDir dir;
    const test::BadInputs bad = test::makeBadInputs(dir.path(), speechM4a());
    const QString file = bad.*(GetParam().path);
    auto service = makeService();

    ::testing::internal::CaptureStdout();
    const QList<TranscriptSegment> segments = QCoro::waitFor(service->transcribe(QUrl::fromLocalFile(file)));
    const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());

    EXPECT_TRUE(segments.isEmpty());
    EXPECT_EQ(service->statusMessage(), QStringLiteral("Transcription failed"));
    EXPECT_DOUBLE_EQ(service->progress(), 0.0);
    EXPECT_FALSE(service->isTranscribing());
    EXPECT_FALSE(service->hasLoadedModel());
    // The log line is cut out from its prefix to the next line break, so the file name has to be
    // in that very line and not just somewhere in the output.
    const qsizetype line = out.indexOf(QStringLiteral("[TranscriptionService] ❌ Transcription failed: "));
    ASSERT_GE(line, 0) << out.toStdString();
    EXPECT_TRUE(out.mid(line, out.indexOf(u'\n', line) - line).contains(QFileInfo(file).fileName()))
        << out.toStdString();
    // A run that fails on its audio must let go of the model just as a successful one does.
    EXPECT_TRUE(out.contains(QStringLiteral("[TranscriptionService] Model weights released")));
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, TranscriptionBadInputs,
                         ::testing::Values(BadInputCase{"TextNamedM4a", &test::BadInputs::textNamedM4a},
                                           BadInputCase{"TruncatedM4a", &test::BadInputs::truncatedM4a},
                                           BadInputCase{"ZeroLength", &test::BadInputs::zeroLength},
                                           BadInputCase{"Missing", &test::BadInputs::missing}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptionModelTest, FailedLoadLeavesTranscriptionStateAlone)
{
    auto service = makeService();
    // A good run first leaves the progress at 1.0, which gives the failing load below something it
    // could wrongly reset.
    ASSERT_FALSE(QCoro::waitFor(service->transcribe(QUrl::fromLocalFile(speechM4a()))).isEmpty());
    ASSERT_DOUBLE_EQ(service->progress(), 1.0);

    // The model file goes missing and cannot be downloaded.
    ASSERT_TRUE(QFile::remove(modelFile()));
    ::testing::internal::CaptureStdout();
    const QList<TranscriptSegment> segments =
        QCoro::waitFor(service->transcribe(QUrl::fromLocalFile(speechM4a())));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The other tests of the suite need this file, so it goes back before the first check on the
    // result.
    installModel();

    EXPECT_TRUE(segments.isEmpty());
    EXPECT_NE(out.find("[TranscriptionService] Cannot transcribe — model failed to load"), std::string::npos);
    EXPECT_FALSE(service->isTranscribing());
    // Still the value of the first run. Bad audio resets the progress to 0.0, but here the
    // transcription never began, so only the model's status text changes.
    EXPECT_DOUBLE_EQ(service->progress(), 1.0);
    EXPECT_EQ(service->statusMessage(), QStringLiteral("Failed to load Whisper model"));
    EXPECT_FALSE(service->isLoadingModel());
}

TEST_F(TranscriptionModelTest, NamedVariantThatIsNotThereFailsTheLoad)
{
    auto service = makeService();
    // With the hub host closed the missing variant cannot be fetched, so the engine's own error
    // must reach the caller unchanged in type.
    const std::exception_ptr failure = test::waitForError(service->loadModel(QStringLiteral("base-q8_0")));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), speech::SpeechEngineError);
    EXPECT_EQ(service->statusMessage(), QStringLiteral("Failed to load Whisper model"));
    EXPECT_FALSE(service->isLoadingModel());
    EXPECT_FALSE(service->hasLoadedModel());

    // A name that climbs out of the model folder has to fail as well; the type of the error is
    // left open here.
    const std::exception_ptr unsafe = test::waitForError(service->loadModel(QStringLiteral("../../escape")));
    EXPECT_TRUE(unsafe);
}

TEST_F(TranscriptionModelTest, LoadRunsOnceAndUnloadReleases)
{
    auto service = makeService();
    ASSERT_FALSE(test::waitForError(service->loadModel()));
    EXPECT_TRUE(service->hasLoadedModel());
    EXPECT_DOUBLE_EQ(service->modelLoadProgress(), 1.0);
    EXPECT_EQ(service->statusMessage(), QStringLiteral("Whisper model ready"));

    // Capturing starts after the load, so the lines below come from the unload alone.
    test::LogCapture log;
    service->unloadModel();
    EXPECT_FALSE(service->hasLoadedModel());
    EXPECT_TRUE(service->statusMessage().isEmpty());
    // The context was freed before the line said the memory went back.
    const QStringList lines = log.lines();
    const qsizetype unloaded = lines.indexOf(kUnloaded);
    ASSERT_GE(unloaded, 0) << lines.join(u'\n').toStdString();
    // Looks just at the lines ahead of the unload message: exactly one free must be among them,
    // since one after it would mean the message came too early.
    EXPECT_EQ(lines.mid(0, unloaded).filter(QStringLiteral("[WhisperModel] Model freed: ")).size(), 1)
        << lines.join(u'\n').toStdString();
}

// Two loads asked at once (the model screen beside a transcription) share one load: one model is
// made, both asks succeed, and the second one sees the first one's model.
TEST_F(TranscriptionModelTest, TwoLoadsAtOnceMakeOneModel)
{
    auto service = makeService();
    test::LogCapture log;
    auto first = service->loadModel();
    // A QCoro task starts running when it is called, so the load is already under way here.
    // Without this check the second ask might follow a finished load and prove nothing about
    // sharing.
    ASSERT_TRUE(service->isLoadingModel());
    auto second = service->loadModel();
    EXPECT_FALSE(test::waitForError(first));
    EXPECT_FALSE(test::waitForError(second));
    EXPECT_TRUE(service->hasLoadedModel());
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count(QStringLiteral("[TranscriptionService] ✅ Whisper engine initialised")), 1)
        << lines.join(u'\n').toStdString();
    // The capture is still active, so the line written when the context is freed joins those of
    // the load.
    service->unloadModel();
    // The one model made is the one freed; nothing else was left behind.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[WhisperModel] Model freed: ")).size(), 1)
        << log.lines().join(u'\n').toStdString();
}

// A load that fails is shared as well: both asks see its error.
TEST_F(TranscriptionModelTest, TwoLoadsAtOnceShareAFailure)
{
    // The download limit of 600 is out of the way and the load limit of 0.0 has already run out,
    // so the shared load fails on a machine of any speed.
    auto service = makeService(TranscriptionService::TimeLimits{600, 0.0});
    auto first = service->loadModel();
    auto second = service->loadModel();
    const std::exception_ptr firstError = test::waitForError(first);
    const std::exception_ptr secondError = test::waitForError(second);
    ASSERT_TRUE(firstError);
    ASSERT_TRUE(secondError);
    // The second ask must get the timeout itself, not some general error about the load it joined.
    EXPECT_THROW(std::rethrow_exception(secondError), TranscriptionService::ModelTimeoutError);
    EXPECT_FALSE(service->isLoadingModel());
    EXPECT_FALSE(service->hasLoadedModel());
}

// An unload asked the moment the load reports ready finds the service the model's only holder:
// the whisper.cpp context is freed before the unload says the memory went back.
TEST_F(TranscriptionModelTest, AnUnloadAskedAsTheLoadReportsReadyFreesTheModel)
{
    auto service = makeService();
    test::LogCapture log;
    bool asked = false;
    QObject::connect(service.get(), &TranscriptionService::statusMessageChanged, [&] {
        // unloadModel() changes the status and so enters this handler again. The flag is set
        // before that call, so the unload is asked for once.
        if (asked || service->statusMessage() != u"Whisper model ready")
            return;
        asked = true;
        service->unloadModel();
    });
    // The load still counts as a success, although its model is already gone when the caller hears
    // of it.
    ASSERT_FALSE(test::waitForError(service->loadModel()));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(service->hasLoadedModel());
    const QStringList lines = log.lines();
    const qsizetype unloaded = lines.indexOf(kUnloaded);
    ASSERT_GE(unloaded, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(0, unloaded).filter(QStringLiteral("[WhisperModel] Model freed: ")).size(), 1)
        << lines.join(u'\n').toStdString();
}

// A load limit that has run out fails before the load starts, however fast the tiny model loads.
TEST_F(TranscriptionModelTest, ExpiredLoadLimitStopsTheLoad)
{
    auto service = makeService(TranscriptionService::TimeLimits{600, 0.0});
    test::LogCapture log;
    const std::exception_ptr failure = test::waitForError(service->loadModel());
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), TranscriptionService::ModelTimeoutError);
    EXPECT_EQ(service->statusMessage(), QStringLiteral("Failed to load Whisper model"));
    EXPECT_FALSE(service->isLoadingModel());
    // The bar stops between the 0.95 that a finished download reaches and the 1.0 of a ready
    // model, and a failure leaves it there.
    EXPECT_DOUBLE_EQ(service->modelLoadProgress(), 0.97);
    EXPECT_FALSE(service->hasLoadedModel());
    // No model was ever made.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("[WhisperModel] Model freed: ")).isEmpty())
        << log.lines().join(u'\n').toStdString();
}

// A model file that is there but does not load is checked against the hub: a damaged one (of the
// listed size, another digest) is fetched again and the good file loads; offline it stays.
TEST_F(TranscriptionModelTest, APresentFileThatDoesNotLoadIsFetchedAgain)
{
    QFile model(timedModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray good = model.readAll();
    // Four bytes replace four, so the size stays the same and only the content can give the damage
    // away.
    QByteArray damaged = good;
    damaged.replace(0, 4, "XXXX");
    // A variant name of its own keeps the suite's shared model out of this test.
    const QString folder = speech::variantFolder(ModelPaths::base(), QStringLiteral("damaged-variant"));
    const QString file = folder + QStringLiteral("/ggml-damaged-variant.bin");
    const auto placeDamaged = [&] {
        QDir().mkpath(folder);
        QFile local(file);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(local.write(damaged), damaged.size());
    };

    // Offline: the load fails with the file's own error and the file is left alone.
    placeDamaged();
    {
        // The inner block ends this service and its log capture before the second half makes new
        // ones.
        auto offline = makeService();
        test::LogCapture log;
        EXPECT_TRUE(test::waitForError(offline->loadModel(QStringLiteral("damaged-variant"))));
        EXPECT_TRUE(log.containsPrefix(
            QStringLiteral("[TranscriptionService] The Whisper model file could not be checked: ")))
            << log.lines().join(u'\n').toStdString();
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged);
    }

    // The damaged file from the offline half is still in place, and this half depends on it: the
    // hub now offers the good bytes under the same name.
    test::LocalHttpServer hub;
    hub.publishRepository(corvinta::ModelCatalogue::speechRepoId(),
                          {{QStringLiteral("ggml-damaged-variant.bin"), good}});
    auto service = makeService({}, hub.url());
    test::LogCapture log;
    ASSERT_FALSE(test::waitForError(service->loadModel(QStringLiteral("damaged-variant"))))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(service->hasLoadedModel());
    // One request for the file means it was fetched a single time, with no second download after
    // the load succeeded.
    EXPECT_EQ(hub.requestCount(test::LocalHttpServer::hubFileTarget(
                  corvinta::ModelCatalogue::speechRepoId(), QStringLiteral("ggml-damaged-variant.bin"))),
              1);
    QFile fetched(file);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), good);
    service->unloadModel();
    // The folder lies under the shared model base, so it is removed to let a later run start
    // without it.
    QDir(folder).removeRecursively();
}

TEST_F(TranscriptionModelTest, MissingVariantIsDownloadedFromTheHub)
{
    QFile model(timedModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    test::LocalHttpServer hub;
    // The second file is bait: the folder listing below must show the wanted file alone, which
    // also proves that no partial download stays behind.
    hub.publishRepository(corvinta::ModelCatalogue::speechRepoId(),
                          {{QStringLiteral("ggml-hub-variant.bin"), model.readAll()},
                           {QStringLiteral("ggml-other.bin"), QByteArrayLiteral("not wanted")}});
    auto service = makeService({}, hub.url());
    QStringList statuses;
    QObject::connect(service.get(), &TranscriptionService::statusMessageChanged,
                     [&] { statuses << service->statusMessage(); });

    ASSERT_FALSE(test::waitForError(service->loadModel(QStringLiteral("hub-variant"))));
    EXPECT_TRUE(service->hasLoadedModel());
    EXPECT_DOUBLE_EQ(service->modelLoadProgress(), 1.0);
    const QString folder = speech::variantFolder(ModelPaths::base(), QStringLiteral("hub-variant"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("ggml-hub-variant.bin")});
    // How many percentage texts appear between depends on the speed of the download, so the test
    // pins the first text, the last one and a single step in the middle.
    EXPECT_EQ(statuses.first(), QStringLiteral("Preparing Whisper model…"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Loading Whisper model…")));
    EXPECT_EQ(statuses.last(), QStringLiteral("Whisper model ready"));

    // Once the file is there the hub is not asked again.
    service->unloadModel();
    // Taken after the first load. Comparing the total, and not just the file's own count, also
    // catches a request for a mere listing or check.
    const int requests = hub.totalRequests();
    ASSERT_FALSE(test::waitForError(service->loadModel(QStringLiteral("hub-variant"))));
    EXPECT_EQ(hub.totalRequests(), requests);
    QDir(folder).removeRecursively();
}

TEST_F(TranscriptionModelTest, StalledDownloadTimesOutAndLeavesNoFile)
{
    test::LocalHttpServer hub;
    hub.setNeverAnswer(true);
    // The download limit is short and the load limit generous, so the timeout can only come from
    // the download.
    auto service = makeService(TranscriptionService::TimeLimits{0.3, 300}, hub.url());
    const std::exception_ptr failure =
        test::waitForError(service->loadModel(QStringLiteral("stalled-variant")));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const TranscriptionService::ModelTimeoutError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Model download timed out. Check your internet connection and try again."));
    } catch (...) {
        ADD_FAILURE() << "expected the service's timeout error";
    }
    // Shows that the load really was waiting for the hub and did not fail before asking it.
    EXPECT_GE(hub.totalRequests(), 1);
    EXPECT_EQ(service->statusMessage(), QStringLiteral("Failed to load Whisper model"));
    EXPECT_FALSE(service->isLoadingModel());
    // No report arrived, so the progress is still at the 0.05 where a download begins.
    EXPECT_DOUBLE_EQ(service->modelLoadProgress(), 0.05);
    const QString folder = speech::variantFolder(ModelPaths::base(), QStringLiteral("stalled-variant"));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// The quit's stop ends a running transcription at once, and a later one fails before it starts.
TEST_F(TranscriptionModelTest, StoppingTheEngineJobsEndsARunningTranscription)
{
    const QString longFile = s_dir->path() + QStringLiteral("/long-stop.wav");
    // ffmpeg's -stream_loop 20 repeats the input 20 more times, 21 passes in all. It is an input
    // option and has to stand before -i.
    ASSERT_TRUE(test::runFfmpeg(
        {QStringLiteral("-stream_loop"), QStringLiteral("20"), QStringLiteral("-i"), speechWav(), longFile}));
    auto service = makeService();
    auto run = service->transcribeOrFail(QUrl::fromLocalFile(longFile));
    // Waits until the transcription itself runs, so that the stop does not hit the model load
    // instead.
    ASSERT_TRUE(test::waitUntil([&] { return service->isTranscribing(); }, 30000));
    service->stopEngineJobs();
    EXPECT_FALSE(QCoro::waitFor(run).has_value()) << "a stopped transcription is a failure, not silence";
    EXPECT_FALSE(service->isTranscribing());
    // Uses the same service on purpose: the stop stays in force, and even a good file gives no
    // result afterwards.
    EXPECT_FALSE(QCoro::waitFor(service->transcribeOrFail(QUrl::fromLocalFile(speechM4a()))).has_value());
    EXPECT_FALSE(service->hasLoadedModel());
}

TEST_F(TranscriptionModelTest, ClosingTheServiceStopsARunningTranscription)
{
    // Two minutes of speech keep whisper.cpp busy long enough to be stopped.
    const QString longFile = s_dir->path() + QStringLiteral("/long.wav");
    ASSERT_TRUE(test::runFfmpeg(
        {QStringLiteral("-stream_loop"), QStringLiteral("20"), QStringLiteral("-i"), speechWav(), longFile}));
    auto service = makeService();
    auto run = service->transcribe(QUrl::fromLocalFile(longFile));
    ASSERT_TRUE(test::waitUntil([&] { return service->isTranscribing(); }, 30000));
    // The task outlives the service. Its coroutine must still come to an end, with an empty list,
    // although the object it was started on is gone.
    service.reset();
    QElapsedTimer timer;
    timer.start();
    // The timer started after the destructor returned, so the five seconds limit the wait for the
    // task alone.
    EXPECT_TRUE(QCoro::waitFor(run).isEmpty());
    EXPECT_LT(timer.elapsed(), 5000);
}

} // namespace
