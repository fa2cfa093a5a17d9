#include "TestSupport.h"
#include "TranscriptionTestSupport.h"
#include "TranscriptSegmentBuilder.h"
#include "TranscriptionService.h"

#include <QSet>
#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvinta;
using namespace std::chrono_literals;

namespace {

// ---- segment building ----------------------------------------------------------------------

struct TextCase
{
    const char* engineText;
    const char* cleaned;
};

class CleanSegmentText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(CleanSegmentText, StripsTokensAndTrims)
{
    EXPECT_EQ(cleanSegmentText(QString::fromUtf8(GetParam().engineText)), QString::fromUtf8(GetParam().cleaned));
}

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
    EXPECT_NEAR(confidenceFromAverageLogProbability(GetParam().averageLogProbability), GetParam().confidence,
                1e-7);
}

INSTANTIATE_TEST_SUITE_P(Table, Confidence,
                         ::testing::Values(ConfidenceCase{0.2f, 1.0}, ConfidenceCase{0.0f, 1.0},
                                           ConfidenceCase{-0.3f, 0.9}, ConfidenceCase{-1.5f, 0.5},
                                           ConfidenceCase{-3.0f, 0.0}, ConfidenceCase{-4.2f, 0.0}));

TEST(BuildSegments, KeepsEngineOrderAndDropsEmptySegments)
{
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
                                         speech::DownloadProgressCallback onProgress, std::stop_token stop) override
    {
        onProgressCallback = onProgress;
        downloadStarted = true;
        while (!releaseDownload && !(stop.stop_requested() && !holdPastStop)) {
            sawStop = stop.stop_requested();
            co_await QCoro::sleepFor(2ms);
        }
        if (stop.stop_requested() && !releaseDownload)
            throw speech::SpeechEngineError(QStringLiteral("download stopped"));
        co_return downloadRoot + variant;
    }

    QCoro::Task<std::shared_ptr<speech::SpeechModelInstance>> createInstance(speech::SpeechEngineConfig config,
                                                                             std::stop_token) override
    {
        loadedVariant = config.modelName;
        co_return std::make_shared<Instance>();
    }

    // Reports a fraction from another thread, as a network or worker thread would.
    void reportFromWorker(double fraction)
    {
        std::thread([callback = onProgressCallback, fraction] { callback(fraction); }).join();
    }

    struct Instance : speech::SpeechModelInstance
    {
        QString modelVariant() const override { return QStringLiteral("fake-variant"); }
        std::optional<QString> modelFolder() const override { return std::nullopt; }
        QCoro::Task<std::vector<speech::SpeechTranscriptionResult>> transcribe(QString, speech::DecodingOptions,
                                                                               std::stop_token) override
        {
            co_return {};
        }
    };

    speech::DownloadProgressCallback onProgressCallback;
    bool downloadStarted = false;
    bool releaseDownload = false;
    // The download runs on after a stop until released; sawStop tells that the stop came.
    bool holdPastStop = false;
    bool sawStop = false;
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
        EXPECT_TRUE(test::waitUntil([&] { return service.statusMessage() == QString::fromUtf8(step.status); }))
            << step.status;
        EXPECT_DOUBLE_EQ(service.modelLoadProgress(), step.progress);
    }

    engine->releaseDownload = true;
    ASSERT_FALSE(test::waitForError(load));
    EXPECT_EQ(engine->loadedVariant, QStringLiteral("fake-variant"));
    EXPECT_TRUE(service.hasLoadedModel());
    EXPECT_FALSE(service.isLoadingModel());
    EXPECT_DOUBLE_EQ(service.modelLoadProgress(), 1.0);
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Preparing Whisper model…"),
                                     QStringLiteral("Downloading Whisper model…"),
                                     QStringLiteral("Downloading Whisper… 2%"),
                                     QStringLiteral("Downloading Whisper… 50%"),
                                     QStringLiteral("Loading Whisper model…"),
                                     QStringLiteral("Whisper model ready")}));

    // A report that arrives after its download ended moves nothing back.
    engine->reportFromWorker(0.3);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(service.modelLoadProgress(), 1.0);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Whisper model ready"));
}

TEST_F(LoadingProgress, LoadedModelReturnsAtOnceAndChangesNothing)
{
    TranscriptionService service(engine);
    engine->releaseDownload = true;
    ASSERT_FALSE(test::waitForError(service.loadModel()));
    ASSERT_TRUE(service.hasLoadedModel());

    QSignalSpy status(&service, &TranscriptionService::statusMessageChanged);
    QSignalSpy progress(&service, &TranscriptionService::modelLoadProgressChanged);
    QSignalSpy loading(&service, &TranscriptionService::isLoadingModelChanged);
    engine->loadedVariant.clear();
    auto again = service.loadModel(QStringLiteral("other"));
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
    ASSERT_TRUE(test::waitUntil([&] { return service.modelLoadProgress() == 0.475; }));
    ASSERT_TRUE(test::waitUntil([&] { return engine->sawStop; }, 60000)) << "the limit should have expired";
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
    EXPECT_TRUE(engine->loadedVariant.isEmpty());
}

TEST(TranscriptionService, UnloadWithNothingLoadedClearsStatusAndLogs)
{
    TranscriptionService service(std::make_shared<ProgressEngine>());
    ::testing::internal::CaptureStdout();
    service.unloadModel();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[TranscriptionService] Model unloaded and memory returned"), std::string::npos);
    EXPECT_TRUE(service.statusMessage().isEmpty());
}

} // namespace
