/*
 * Checks the parts of transcription that need no real model: cleaning and building segments, the
 * progress of a load, and the time limit of a run. Tables cover the plain functions. For the
 * service, two fake engines take the place of whisper.cpp; one holds its download and the other
 * its transcription until the test sets a flag or a stop arrives. That gives the tests control
 * over the order of events, so they wait for a state and not for a length of time.
 */
#include "TestSupport.h"
#include "TranscriptSegmentBuilder.h"
#include "TranscriptionService.h"
#include "TranscriptionTestSupport.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <thread>

using namespace corvinta;
using namespace std::chrono_literals;

namespace {

// ---- segment building ----------------------------------------------------------------------

struct TextCase
{
    // Both texts are UTF-8 bytes and must be read with fromUtf8(), as one row has an umlaut and an
    // ellipsis.
    const char* engineText;
    const char* cleaned;
};

class CleanSegmentText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(CleanSegmentText, StripsTokensAndTrims)
{
    EXPECT_EQ(cleanSegmentText(QString::fromUtf8(GetParam().engineText)),
              QString::fromUtf8(GetParam().cleaned));
}

// A token is removed only as a whole <|…|>, so a lone "<", "|" or ">" stays. Trimming has to
// follow the removal: " <|0.00|> Hello there." still begins with a space once the token is gone.
// Spaces inside the text are kept, so "a <|x|> b" ends up with two.
INSTANTIATE_TEST_SUITE_P(Table, CleanSegmentText,
                         ::testing::Values(TextCase{"<|endoftext|>", ""}, TextCase{"  \n\t ", ""},
                                           TextCase{" <|0.00|> Hello there.<|2.40|>", "Hello there."},
                                           TextCase{"<|en|><|transcribe|>\nHi\n", "Hi"},
                                           TextCase{"a <|x|> b", "a  b"},
                                           TextCase{"less < than | and > more", "less < than | and > more"},
                                           TextCase{"Grüße <|nospeech|>…", "Grüße …"}));

struct ConfidenceCase
{
    float averageLogProbability;
    double confidence;
};

class Confidence : public ::testing::TestWithParam<ConfidenceCase>
{
};

TEST_P(Confidence, FollowsAverageLogProbability)
{
    // The input is a float, and -0.3f is not exactly -0.3, so the result is compared with a small
    // tolerance.
    EXPECT_NEAR(confidenceFromAverageLogProbability(GetParam().averageLogProbability), GetParam().confidence,
                1e-7);
}

INSTANTIATE_TEST_SUITE_P(Table, Confidence,
                         ::testing::Values(ConfidenceCase{0.2f, 1.0}, ConfidenceCase{0.0f, 1.0},
                                           ConfidenceCase{-0.3f, 0.9}, ConfidenceCase{-1.5f, 0.5},
                                           ConfidenceCase{-3.0f, 0.0}, ConfidenceCase{-4.2f, 0.0}));

TEST(BuildSegments, KeepsEngineOrderAndDropsEmptySegments)
{
    // Two engine results are joined into one list. Of the four segments, the one with just a token
    // and the one with just spaces are empty after cleaning and drop out, which leaves two.
    std::vector<speech::SpeechTranscriptionResult> results(2);
    results[0].segments = {{0.0f, 1.5f, QStringLiteral(" <|0.00|> Hello there.<|1.50|>"), -0.3f},
                           {1.5f, 2.0f, QStringLiteral("<|endoftext|>"), -0.1f},
                           {2.0f, 3.25f, QStringLiteral("  "), -0.1f}};
    results[1].segments = {{3.25f, 4.5f, QStringLiteral("Next one"), -1.5f}};

    const QList<TranscriptSegment> segments = buildSegments(results);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].text, QStringLiteral("Hello there."));
    EXPECT_DOUBLE_EQ(segments[0].startTime, 0.0);
    EXPECT_DOUBLE_EQ(segments[0].endTime, 1.5);
    EXPECT_NEAR(segments[0].confidence, 0.9, 1e-7);
    EXPECT_EQ(segments[1].text, QStringLiteral("Next one"));
    // 3.25 has an exact float form, so the time survives the change to double unaltered; the
    // confidence is calculated and needs the tolerance.
    EXPECT_DOUBLE_EQ(segments[1].startTime, 3.25);
    EXPECT_NEAR(segments[1].confidence, 0.5, 1e-7);
    for (const auto& segment : segments) {
        EXPECT_FALSE(segment.id.isNull());
        EXPECT_FALSE(segment.speakerId.has_value());
    }
    EXPECT_NE(segments[0].id, segments[1].id);
    EXPECT_TRUE(buildSegments({}).isEmpty());
}

// ---- download progress -----------------------------------------------------------------------

struct ReportCase
{
    // The finished part of the download, from 0 to 1.
    double fraction;
    double progress;
    const char* status;
};

class DownloadReport : public ::testing::TestWithParam<ReportCase>
{
};

TEST_P(DownloadReport, ScalesProgressAndNamesThePercentage)
{
    const auto report = TranscriptionService::downloadReport(GetParam().fraction);
    EXPECT_DOUBLE_EQ(report.modelLoadProgress, GetParam().progress);
    EXPECT_EQ(report.statusMessage, QString::fromUtf8(GetParam().status));
}

// The download fills the bar up to 0.95 and never shows less than 0.05: 0.5 gives 0.475, while
// 0.02 would give 0.019 and is raised to 0.05. The percentage is cut, not rounded, so 0.999 reads
// 99%. At 1.0 the text changes to that of the next step.
INSTANTIATE_TEST_SUITE_P(Table, DownloadReport,
                         ::testing::Values(ReportCase{0.0, 0.05, "Downloading Whisper… 0%"},
                                           ReportCase{0.02, 0.05, "Downloading Whisper… 2%"},
                                           ReportCase{0.42, 0.42 * 0.95, "Downloading Whisper… 42%"},
                                           ReportCase{0.5, 0.475, "Downloading Whisper… 50%"},
                                           ReportCase{0.999, 0.999 * 0.95, "Downloading Whisper… 99%"},
                                           ReportCase{1.0, 0.95, "Loading Whisper model…"}));

// A speech engine whose download waits for the test and reports what the test tells it to,
// from a thread of its own. Used only for the progress arithmetic of loading.
class ProgressEngine : public speech::SpeechEngine
{
public:
    QString recommendedVariant() const override { return QStringLiteral("fake-variant"); }

    QCoro::Task<QString> downloadVariant(QString variant, QString downloadRoot,
                                         speech::DownloadProgressCallback onProgress,
                                         std::stop_token stop) override
    {
        // Kept beyond the download, so that a test can also send a report that comes too late.
        onProgressCallback = onProgress;
        downloadStarted = true;
        // Ends on release, or on a stop unless holdPastStop is set. With it set, the loop goes on
        // after the stop and notes it in sawStop until the test releases it.
        while (!releaseDownload && !(stop.stop_requested() && !holdPastStop)) {
            sawStop = stop.stop_requested();
            co_await QCoro::sleepFor(2ms);
        }
        // A released download returns its path even after a stop. The service then has to notice
        // by itself that its limit has run out.
        if (stop.stop_requested() && !releaseDownload)
            throw speech::SpeechEngineError(QStringLiteral("download stopped"));
        co_return downloadRoot + variant;
    }

    QCoro::Task<std::shared_ptr<speech::SpeechModelInstance>>
    createInstance(speech::SpeechEngineConfig config, std::stop_token) override
    {
        loadedVariant = config.modelName;
        co_return std::make_shared<Instance>();
    }

    // Reports a fraction from another thread, as a network or worker thread would.
    void reportFromWorker(double fraction)
    {
        // join() means the callback has returned by the time this does. What the service makes of
        // the report can still arrive later, so tests wait for the new status.
        std::thread([callback = onProgressCallback, fraction] { callback(fraction); }).join();
    }

    struct Instance : speech::SpeechModelInstance
    {
        QString modelVariant() const override { return QStringLiteral("fake-variant"); }
        std::optional<QString> modelFolder() const override { return std::nullopt; }
        QCoro::Task<std::vector<speech::SpeechTranscriptionResult>>
        transcribe(QString, speech::DecodingOptions, std::stop_token) override
        {
            co_return {};
        }
    };

    // Set when the download starts, so a test waits for downloadStarted before it reports
    // anything.
    speech::DownloadProgressCallback onProgressCallback;
    bool downloadStarted = false;
    bool releaseDownload = false;
    // The download runs on after a stop until released; sawStop tells that the stop came.
    bool holdPastStop = false;
    bool sawStop = false;
    // The name the last createInstance() was given; it stays empty as long as no model has been
    // made.
    QString loadedVariant;
};

class LoadingProgress : public ::testing::Test
{
protected:
    std::shared_ptr<ProgressEngine> engine = std::make_shared<ProgressEngine>();
};

TEST_F(LoadingProgress, DownloadReportsDriveProgressAndStatus)
{
    TranscriptionService service(engine);
    QStringList statuses;
    // Connected before the load begins, so the very first status is in the list too.
    QObject::connect(&service, &TranscriptionService::statusMessageChanged,
                     [&] { statuses << service.statusMessage(); });

    auto load = service.loadModel();
    ASSERT_TRUE(test::waitUntil([&] { return engine->downloadStarted; }));
    EXPECT_TRUE(service.isLoadingModel());
    EXPECT_DOUBLE_EQ(service.modelLoadProgress(), 0.05);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Downloading Whisper model…"));

    const std::vector<ReportCase> steps = {{0.02, 0.05, "Downloading Whisper… 2%"},
                                           {0.5, 0.475, "Downloading Whisper… 50%"},
                                           {1.0, 0.95, "Loading Whisper model…"}};
    for (const auto& step : steps) {
        engine->reportFromWorker(step.fraction);
        // The report comes from another thread, so the test waits for its text. The progress must
        // be in place by then, as it is checked without a further wait.
        EXPECT_TRUE(test::waitUntil([&] {
            return service.statusMessage() == QString::fromUtf8(step.status);
        })) << step.status;
        EXPECT_DOUBLE_EQ(service.modelLoadProgress(), step.progress);
    }

    engine->releaseDownload = true;
    ASSERT_FALSE(test::waitForError(load));
    EXPECT_EQ(engine->loadedVariant, QStringLiteral("fake-variant"));
    EXPECT_TRUE(service.hasLoadedModel());
    EXPECT_FALSE(service.isLoadingModel());
    EXPECT_DOUBLE_EQ(service.modelLoadProgress(), 1.0);
    // The exact list proves that each text was announced once, in this order, with no repeat when
    // the loading step follows the last report.
    EXPECT_EQ(
        statuses,
        (QStringList{QStringLiteral("Preparing Whisper model…"), QStringLiteral("Downloading Whisper model…"),
                     QStringLiteral("Downloading Whisper… 2%"), QStringLiteral("Downloading Whisper… 50%"),
                     QStringLiteral("Loading Whisper model…"), QStringLiteral("Whisper model ready")}));

    // A report that arrives after its download ended moves nothing back.
    engine->reportFromWorker(0.3);
    // Handles whatever the late report has posted to this thread, so the checks below would see it
    // if it were applied. The second pass takes up events posted during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(service.modelLoadProgress(), 1.0);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Whisper model ready"));
}

TEST_F(LoadingProgress, LoadedModelReturnsAtOnceAndChangesNothing)
{
    TranscriptionService service(engine);
    // Released before the load starts, so the fake download returns without waiting.
    engine->releaseDownload = true;
    ASSERT_FALSE(test::waitForError(service.loadModel()));
    ASSERT_TRUE(service.hasLoadedModel());

    QSignalSpy status(&service, &TranscriptionService::statusMessageChanged);
    QSignalSpy progress(&service, &TranscriptionService::modelLoadProgressChanged);
    QSignalSpy loading(&service, &TranscriptionService::isLoadingModelChanged);
    // Cleared so that a second createInstance() would leave a trace.
    engine->loadedVariant.clear();
    // Another variant is named on purpose: while a model is loaded, the name makes no difference
    // and nothing is replaced.
    auto again = service.loadModel(QStringLiteral("other"));
    // Finished straight after the call, before any event is handled.
    EXPECT_TRUE(again.isReady());
    EXPECT_FALSE(test::waitForError(again));
    EXPECT_TRUE(engine->loadedVariant.isEmpty());
    EXPECT_EQ(status.count() + progress.count() + loading.count(), 0);
}

// The download's report is applied while the download runs; the limit expires meanwhile, and the
// download is held past its stop until the test has seen the report, so the order never depends
// on how fast the machine is.
TEST_F(LoadingProgress, ExpiredDownloadLimitKeepsLastProgress)
{
    TranscriptionService service(engine, TranscriptionService::TimeLimits{0.05, 300});
    engine->holdPastStop = true;
    auto load = service.loadModel(QStringLiteral("named-variant"));
    ASSERT_TRUE(test::waitUntil([&] { return engine->downloadStarted; }));
    engine->reportFromWorker(0.5);
    // Halving is exact in binary, so 0.5 × 0.95 equals the literal 0.475 and a plain comparison
    // will do.
    ASSERT_TRUE(test::waitUntil([&] { return service.modelLoadProgress() == 0.475; }));
    ASSERT_TRUE(test::waitUntil([&] { return engine->sawStop; }, 60000)) << "the limit should have expired";
    // The engine now returns a path as if all had gone well, so the timeout seen below is the
    // service's own decision.
    engine->releaseDownload = true;

    const std::exception_ptr failure = test::waitForError(load);
    ASSERT_TRUE(failure) << "the load should have timed out";
    try {
        std::rethrow_exception(failure);
    } catch (const TranscriptionService::ModelTimeoutError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Model download timed out. Check your internet connection and try again."));
    }
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Failed to load Whisper model"));
    EXPECT_FALSE(service.isLoadingModel());
    EXPECT_DOUBLE_EQ(service.modelLoadProgress(), 0.475);
    EXPECT_FALSE(service.hasLoadedModel());
    // The expired download must end the load before a model is made from the path it returned.
    EXPECT_TRUE(engine->loadedVariant.isEmpty());
}

TEST(TranscriptionService, UnloadWithNothingLoadedClearsStatusAndLogs)
{
    TranscriptionService service(std::make_shared<ProgressEngine>());
    ::testing::internal::CaptureStdout();
    // Unloading is allowed at any time: with no model it still clears the status and writes its
    // line.
    service.unloadModel();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[TranscriptionService] Model unloaded and memory returned"), std::string::npos);
    EXPECT_TRUE(service.statusMessage().isEmpty());
}

// ---- the transcription's time limit ---------------------------------------------------------

// A WAV file of `seconds` of silence, 16 kHz mono: its header declares its length.
QString writeSilence(const QString& path, double seconds)
{
    // Four seconds give 64000 samples, or 128000 bytes at two bytes each.
    const quint32 samples = quint32(seconds * 16000);
    QByteArray wav;
    // WAV numbers have their lowest byte first: 16000, or 0x3E80, is written as 80 3E 00 00.
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    wav.append("RIFF");
    // The RIFF size counts everything after this field: 36 bytes of remaining header plus the
    // samples, 128036 for four seconds.
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    // The format block is 16 bytes long: PCM, one channel, 16000 samples and 32000 bytes a second,
    // two bytes per sample frame, 16 bits per sample. The byte rate must stay the product of
    // sample rate and frame size if either is changed.
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples * 2);
    wav.append(QByteArray(int(samples * 2), '\0'));
    QFile file(path);
    // An empty path reports a failed or short write, and SetUp() checks for it.
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

// A speech engine whose transcription runs until it is stopped or the test releases it.
class HeldEngine : public speech::SpeechEngine
{
public:
    QString recommendedVariant() const override { return QStringLiteral("held-variant"); }
    QCoro::Task<QString> downloadVariant(QString variant, QString root, speech::DownloadProgressCallback,
                                         std::stop_token) override
    {
        co_return root + variant;
    }
    QCoro::Task<std::shared_ptr<speech::SpeechModelInstance>> createInstance(speech::SpeechEngineConfig,
                                                                             std::stop_token) override
    {
        // Engine and model share one State, so a test can still read what happened after the
        // service has let go of the model.
        co_return std::make_shared<Instance>(state);
    }

    struct State
    {
        int started = 0;
        bool release = false;
        bool sawStop = false;
    };
    struct Instance : speech::SpeechModelInstance
    {
        explicit Instance(std::shared_ptr<State> s) : state(std::move(s)) {}
        QString modelVariant() const override { return QStringLiteral("held-variant"); }
        std::optional<QString> modelFolder() const override { return std::nullopt; }
        QCoro::Task<std::vector<speech::SpeechTranscriptionResult>>
        transcribe(QString, speech::DecodingOptions, std::stop_token stop) override
        {
            // The coroutine holds its own reference, so the state stays valid across each sleep
            // even if the instance is destroyed meanwhile.
            const std::shared_ptr<State> s = state;
            ++s->started;
            while (!s->release && !stop.stop_requested())
                co_await QCoro::sleepFor(2ms);
            // A stop wins over a release that came at the same time, and the run then ends with an
            // error.
            if (stop.stop_requested()) {
                s->sawStop = true;
                throw speech::SpeechEngineError(QStringLiteral("stopped"));
            }
            co_return {};
        }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

class TranscriptionLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        audio = writeSilence(dir.filePath(QStringLiteral("four-seconds.wav")), 4.0);
        ASSERT_FALSE(audio.isEmpty());
    }
    // The book is shared with the test, which puts a rate in before the run and reads the measured
    // one after it. The floor is the least time a run gets, unless it is zero, which counts as
    // already run out.
    std::unique_ptr<TranscriptionService> makeService(double floorSeconds, double perAudioSecond)
    {
        TranscriptionService::TimeLimits limits;
        limits.transcriptionSeconds = floorSeconds;
        limits.transcriptionSecondsPerAudioSecond = perAudioSecond;
        return std::make_unique<TranscriptionService>(engine, limits, speech::DecodingOptions{}, book);
    }
    // Must name the variant that HeldEngine reports, or the service would look up another entry
    // and the injected rates would have no effect.
    const QString key = TranscriptionService::speedKey(QStringLiteral("held-variant"));
    QTemporaryDir dir;
    QString audio;
    std::shared_ptr<HeldEngine> engine = std::make_shared<HeldEngine>();
    std::shared_ptr<RunSpeedBook> book = std::make_shared<RunSpeedBook>();
};

TEST_F(TranscriptionLimit, ARunOutLimitFailsBeforeTheTranscriptionStarts)
{
    // At this rate the limit would be 3 × 4 s / 0.000001, or 12 million seconds. A floor of zero
    // still wins, and so it does over the 2.0 allowed per second of audio.
    book->setAudioRate(key, 1e-6); // a rate that would stretch any floor to weeks
    auto service = makeService(0.0, 2.0);
    test::LogCapture logs;
    const auto result = QCoro::waitFor(service->transcribeOrFail(QUrl::fromLocalFile(audio)));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(engine->state->started, 0);
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[TranscriptionService] Time limit for 4.0 s of audio: 0 s (run out)")))
        << logs.lines().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(*book->audioRate(key), 1e-6) << "a run that never started measures nothing";
    EXPECT_FALSE(service->isTranscribing());
}

// The floor alone (a millisecond) would stop the run at once; a slow measured rate stretches the
// limit to what the audio needs at it, the run ends by itself, and its own rate is recorded.
TEST_F(TranscriptionLimit, TheMeasuredRateStretchesTheFloor)
{
    // At 0.01 seconds of audio per second, four seconds need 400 s, and three times that gives the
    // limit of 1200 s.
    book->setAudioRate(key, 0.01);
    auto service = makeService(0.001, 0.0);
    test::LogCapture logs;
    auto run = service->transcribeOrFail(QUrl::fromLocalFile(audio));
    // The release comes after the run has started, so the run had to outlast its one-millisecond
    // floor to get this far.
    ASSERT_TRUE(test::waitUntil([&] { return engine->state->started == 1; }, 60000));
    engine->state->release = true;
    const auto result = QCoro::waitFor(run);
    EXPECT_TRUE(result.has_value());
    EXPECT_FALSE(engine->state->sawStop);
    EXPECT_TRUE(logs.contains(QStringLiteral(
        "[TranscriptionService] Time limit for 4.0 s of audio: 1200 s (3 × 4 s of audio at 0.01 s/s)")))
        << logs.lines().join(u'\n').toStdString();
    ASSERT_TRUE(book->audioRate(key));
    EXPECT_NE(*book->audioRate(key), 0.01) << "the run's own rate replaces the injected one";
}

// Without a rate that stretches it, the floor stops a transcription that runs on; the stopped run
// counts, so the next limit is at least three times the time this one had.
TEST_F(TranscriptionLimit, TheFloorStopsARunThatRunsOnAndTheNextLimitGrows)
{
    // A very fast rate gives 3 × 4 / 1000000 s, far below the floor, so the floor of 0.05 s
    // decides.
    book->setAudioRate(key, 1e6);
    auto service = makeService(0.05, 0.0);
    const auto result = QCoro::waitFor(service->transcribeOrFail(QUrl::fromLocalFile(audio)));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(engine->state->started, 1);
    EXPECT_TRUE(engine->state->sawStop);
    ASSERT_TRUE(book->audioRate(key));
    // The run lasted at least 0.05 s for 4 s of audio, so the recorded rate can be no higher than
    // 4 / 0.05 = 80.
    EXPECT_LE(*book->audioRate(key), 4.0 / 0.05);
    // At a rate of 80 the next limit is 3 × 4 / 80 = 0.15 s, three times the floor. A run that was
    // stopped later has a lower rate and so a longer limit; the 1e-9 absorbs rounding.
    EXPECT_GE(book->audioLimit(key, 0.05, 4.0).seconds, 3 * 0.05 - 1e-9);
}

} // namespace
