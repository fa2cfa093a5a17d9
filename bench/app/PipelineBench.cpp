// The processing job's own time beyond its models: a recorded meeting of `minutes` (default 60)
// whose transcription yields `segments` segments (default 1,500) goes through the job as a
// start finds it after a stop (written, not yet processed): transcription, speaker labels, the
// 0.3 s pause, note generation, the list update, the meeting file, the index and the
// notification. The speech engine here answers at once with the segments (its time is
// measured and taken off); no text model is present, so note generation ends at once, and
// that time is measured on its own and taken off as well.
#include "AppEnvironment.h"
#include "AppState.h"
#include "LlamaTextModelRuntime.h"
#include "Meeting.h"
#include "RecordIds.h"
#include "ScreenCapture.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SpeechEngine.h"
#include "SummarizationService.h"
#include "WindowSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <qcorotask.h>

namespace {

using namespace corvinta;

const QStringList kWords =
    QStringLiteral("we should move the launch to march because the venue is booked and the budget "
                   "review needs another week so let us plan the demo together with design and sales")
        .split(u' ');

std::atomic<qint64> g_engineNanoseconds{0};

// A speech engine that has the meeting's words ready: what a model would return, at once.
class ReadyTranscript : public speech::SpeechModelInstance
{
public:
    ReadyTranscript(double seconds, int segments) : m_seconds(seconds), m_segments(segments) {}
    QString modelVariant() const override { return QStringLiteral("small-q5_1"); }
    std::optional<QString> modelFolder() const override { return std::nullopt; }
    QCoro::Task<std::vector<speech::SpeechTranscriptionResult>> transcribe(QString, speech::DecodingOptions,
                                                                           std::stop_token) override
    {
        QElapsedTimer timer;
        timer.start();
        QRandomGenerator random(7);
        speech::SpeechTranscriptionResult result;
        const double step = m_seconds / m_segments;
        for (int i = 0; i < m_segments; ++i) {
            speech::SpeechSegmentData segment;
            segment.startSeconds = float(i * step);
            // Pauses between some segments give the speaker labeller turns to find.
            segment.endSeconds = float((i + (i % 4 == 3 ? 0.3 : 0.95)) * step);
            for (int w = 0; w < 14; ++w)
                segment.text +=
                    (w ? QStringLiteral(" ") : QString()) + kWords.at(random.bounded(int(kWords.size())));
            segment.averageLogProbability = -0.2f;
            result.segments.push_back(segment);
        }
        g_engineNanoseconds += timer.nsecsElapsed();
        co_return std::vector<speech::SpeechTranscriptionResult>{result};
    }

private:
    double m_seconds;
    int m_segments;
};

class ReadyEngine : public speech::SpeechEngine
{
public:
    ReadyEngine(double seconds, int segments) : m_seconds(seconds), m_segments(segments) {}
    QString recommendedVariant() const override { return QStringLiteral("small-q5_1"); }
    QCoro::Task<QString> downloadVariant(QString variant, QString root, speech::DownloadProgressCallback,
                                         std::stop_token) override
    {
        co_return root + u'/' + variant;
    }
    QCoro::Task<std::shared_ptr<speech::SpeechModelInstance>> createInstance(speech::SpeechEngineConfig,
                                                                             std::stop_token) override
    {
        co_return std::make_shared<ReadyTranscript>(m_seconds, m_segments);
    }

private:
    double m_seconds;
    int m_segments;
};

class NoWindows : public WindowSource
{
public:
    bool accessGranted() override { return false; }
    QList<WindowInfo> clientWindows() override { return {}; }
};

bool waitFor(const std::function<bool()>& condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 1500;

    SettingsStore settings(home.path() + QStringLiteral("/settings.ini"));
    SettingsKeys::registerDefaults(settings);
    NoWindows windows;
    AppState::Environment env;
    env.settings = &settings;
    env.dataFolder = corvinta::DataFolder(home.path() + QStringLiteral("/Corvinta"));
    env.documentsDirectory = home.path() + QStringLiteral("/Documents");
    env.buildNumber = QStringLiteral("1");
    env.soundServerAddress = QStringLiteral("unix:") + home.path() + QStringLiteral("/no-sound-server");
    env.speechEngine = std::make_shared<ReadyEngine>(minutes * 60.0, segments);
    env.assistantRuntime =
        std::make_shared<LlamaTextModelRuntime>(QUrl(QStringLiteral("http://127.0.0.1:9")));
    env.windows = &windows;
    env.hubHost = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.notificationsEnabled = false;

    // Creating the state itself (its services, an empty library) is not the job's: measured
    // here over an empty folder and taken off.
    double constructionSeconds = 0;
    {
        AppState::Environment empty = env;
        empty.dataFolder = corvinta::DataFolder(home.path() + QStringLiteral("/empty"));
        QElapsedTimer construction;
        construction.start();
        AppState baseline(empty);
        constructionSeconds = construction.nsecsElapsed() / 1e9;
    }

    // The meeting as the stop writes it.
    const QString audio = env.dataFolder.recordings() + QStringLiteral("/meeting_2026-12-15T09-00-00Z.m4a");
    QDir().mkpath(QFileInfo(audio).absolutePath());
    QFile(audio).open(QIODevice::WriteOnly);
    Meeting meeting;
    meeting.title = QStringLiteral("Meeting — Dec 15, 2026, 10:00 AM");
    meeting.date = QDateTime::currentDateTimeUtc();
    meeting.duration = minutes * 60.0;
    meeting.audioFileURL = QUrl::fromLocalFile(audio);
    meeting.needsProcessing = true;
    for (int i = 0; i < 20; ++i) {
        MeetingScreenshot shot;
        shot.timestamp = i * 150.0;
        shot.imageFileURL = QUrl::fromLocalFile(env.dataFolder.screenshots(meeting.id) + u'/' +
                                                QString::number(i * 150) + QStringLiteral(".jpg"));
        meeting.screenshots << shot;
    }
    MeetingStore(env.dataFolder, env.documentsDirectory).saveMeeting(meeting);

    QElapsedTimer total;
    total.start();
    AppState state(env);
    bool processed = false;
    QObject::connect(&state, &AppState::meetingProcessed, &state, [&] { processed = true; });
    waitFor([&] { return processed && state.activeProcessingTasks() == 0; });
    const double jobSeconds = total.nsecsElapsed() / 1e9;

    const Meeting done = state.meetings().first();
    // Note generation alone, under the same conditions (no text model: it ends at once).
    QElapsedTimer notes;
    notes.start();
    bool summarized = false;
    [](SummarizationService* service, QString transcript, bool* finished) -> QCoro::Task<> {
        co_await service->summarize(transcript);
        *finished = true;
    }(state.summarizationService(), done.fullTranscript(), &summarized);
    waitFor([&] { return summarized; });
    const double notesSeconds = notes.nsecsElapsed() / 1e9;
    const double engineSeconds = g_engineNanoseconds.load() / 1e9;
    const double pauseSeconds = env.speakerPauseMs / 1000.0;
    const double overhead = jobSeconds - constructionSeconds - engineSeconds - notesSeconds;

    std::printf("recording: %d min, %lld segments, %lld speakers, meeting file %lld KB\n", minutes,
                qint64(done.transcriptSegments.size()), qint64(done.speakers.size()),
                QFileInfo(state.store().meetingFilePath(done.id)).size() / 1024);
    std::printf("start of the state to the job's release: %.3f s\n", jobSeconds);
    std::printf("  creating the state over an empty folder (taken off): %.3f s\n", constructionSeconds);
    std::printf("  speech engine (model time, taken off): %.3f s\n", engineSeconds);
    std::printf("  note generation without a model (taken off): %.3f s\n", notesSeconds);
    std::printf("pipeline overhead beyond model time: %.3f s (of which the fixed pause %.3f s; goal < 1 s)\n",
                overhead, pauseSeconds);
    return 0;
}
