/*
 * Loads a speech model through a slot that lets callers share one load, and runs transcriptions
 * that take the model out of the slot and free it when they end. A transcription makes sure a
 * model is held, measures the audio, derives a time limit from its length and earlier runs, and
 * turns the engine's results into segments. Progress and status are properties changed along the
 * way. Coroutines may resume after the service is gone, so a transcription checks a weak pointer
 * after its waits before it touches a member. One stop source reaches both loads and
 * transcriptions.
 */
#include "TranscriptionService.h"

#include "AudioFileReader.h"
#include "Log.h"
#include "ModelCatalogue.h"
#include "ModelPaths.h"
#include "ModelSlot.h"
#include "PoolJob.h"
#include "TimeLimit.h"
#include "TranscriptSegmentBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

namespace corvinta {

namespace {

void log(const QString& text)
{
    logLine(u"TranscriptionService", text);
}

QString describe(const std::exception_ptr& failure)
{
    return describeModelFailure(failure);
}

// The time-limit race around one loading step, raising this service's own timeout error. A
// stop of `shutdown` is passed on to the step as well.
template <typename Step> auto withModelLoadTimeout(double seconds, std::stop_token shutdown, Step step)
{
    return withTimeout<TranscriptionService::ModelTimeoutError>(seconds, std::move(step), shutdown);
}

// The variant's file, those already there trusted or, checkPresentFiles, checked against the hub.
QCoro::Task<QStringList> fetchVariant(std::shared_ptr<speech::SpeechEngine> engine, QString variant,
                                      QString root, speech::DownloadProgressCallback onProgress,
                                      bool checkPresentFiles, std::stop_token stop)
{
    // The engine gives one path, wrapped in a list below because the fetch step's result is a list
    // of files.
    QCoro::Task<QString> fetching = checkPresentFiles
                                        ? engine->refetchVariant(variant, root, onProgress, stop)
                                        : engine->downloadVariant(variant, root, onProgress, stop);
    const QString file = co_await fetching;
    co_return QStringList{file};
}

// The engine's transcription of a local file; a location that is no local file fails.
// It borrows the model: the transcription that awaits it holds the model alone, so that letting
// go of it frees the weights (this frame outlives its end until the caller next suspends).
QCoro::Task<std::vector<speech::SpeechTranscriptionResult>>
transcribeFile(speech::SpeechModelInstance& instance, QString path, QString location,
               speech::DecodingOptions options, std::stop_token stop)
{
    // Thrown inside the coroutine, so the error surfaces where the task is awaited and takes the
    // same path as an engine failure, which also releases the model.
    if (path.isEmpty())
        throw speech::SpeechEngineError(QStringLiteral("Not a local audio file: ") + location);
    auto run = instance.transcribe(path, options, stop);
    co_return co_await run;
}

} // namespace

TranscriptionService::ModelTimeoutError::ModelTimeoutError()
    : std::runtime_error("Model download timed out. Check your internet connection and try again.")
{
}

TranscriptionService::TranscriptionTimeoutError::TranscriptionTimeoutError()
    : std::runtime_error("The transcription took longer than its time limit")
{
}

TranscriptionService::TranscriptionService(std::shared_ptr<speech::SpeechEngine> engine, TimeLimits limits,
                                           speech::DecodingOptions decodingOptions,
                                           std::shared_ptr<RunSpeedBook> speed, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_limits(limits), m_speed(std::move(speed)),
      m_decodingOptions(std::move(decodingOptions))
{
    // A service given no shared book keeps its own, so later code can use m_speed without a null
    // check.
    if (!m_speed)
        m_speed = std::make_shared<RunSpeedBook>();
}

TranscriptionService::TranscriptionService(std::shared_ptr<speech::SpeechEngine> engine, QObject* parent)
    : TranscriptionService(std::move(engine), TimeLimits{}, speech::DecodingOptions{}, {}, parent)
{
}

// Names the entry under which run times are recorded and looked up; the variant is part of it, so
// a slow variant's times do not count for a fast one.
QString TranscriptionService::speedKey(const QString& variant)
{
    return ModelCatalogue::speechRepoId() + u'/' + variant;
}

// Static, so it can run on a pool thread without touching the service. A file that cannot be
// opened counts as 0 seconds, which adds nothing to the time limit; the transcription is still
// attempted and reports its own error.
double TranscriptionService::audioSeconds(const QString& path)
{
    const auto reader = AudioFileReader::open(path);
    if (!reader)
        return 0.0;
    const double declared = reader->info().declaredDurationSeconds;
    // A declared length that is NaN, infinite, zero or negative is of no use for a limit, so the
    // audio is counted instead.
    if (std::isfinite(declared) && declared > 0.0)
        return declared;
    return reader->countRemainingSeconds();
}

TranscriptionService::~TranscriptionService()
{
    // Only asks the running work to stop and does not wait for it; a transcription that resumes
    // later finds its weak pointer null and leaves.
    m_shutdown.request_stop();
}

// Nothing here replaces the stop source, so the stop is lasting: loads and transcriptions begun
// afterwards receive a token that is already stopped. The message is logged for the first request
// only.
void TranscriptionService::stopEngineJobs()
{
    if (!m_shutdown.stop_requested())
        log(QStringLiteral("Stopping every model load and transcription"));
    m_shutdown.request_stop();
}

TranscriptionService::DownloadReport TranscriptionService::downloadReport(double fraction)
{
    DownloadReport report;
    // Scales the download into 0.05 to 0.95, leaving the rest for reading the model. A fraction of
    // 0.5 gives 0.475 with "50%"; 0.02 would give 0.019 and is raised to 0.05, the value the load
    // began with, so the bar does not step back.
    report.modelLoadProgress = std::max(fraction * 0.95, 0.05);
    if (fraction < 1.0)
        report.statusMessage =
            QStringLiteral("Downloading Whisper… %1%").arg(static_cast<long long>(fraction * 100));
    else
        report.statusMessage = QStringLiteral("Loading Whisper model…");
    return report;
}

void TranscriptionService::applyDownloadReport(double fraction, quint64 loadNumber)
{
    // A report can arrive late through the event queue. One from an earlier load, or one that
    // comes after the download step has ended, would overwrite newer progress, so it is dropped.
    // NaN and infinity are dropped too, before the clamp and the conversion to a whole percentage.
    if (loadNumber != m_loadNumber || !m_downloadStepRunning || !std::isfinite(fraction))
        return;
    const DownloadReport report = downloadReport(std::clamp(fraction, 0.0, 1.0));
    setModelLoadProgress(report.modelLoadProgress);
    setStatusMessage(report.statusMessage);
}

speech::DownloadProgressCallback TranscriptionService::downloadProgressForwarder(quint64 loadNumber)
{
    // Reports may come from any thread; each goes to the main thread holding the service only
    // weakly.
    return [self = QPointer<TranscriptionService>(this), owner = thread(), loadNumber](double fraction) {
        // The owner thread was stored when the callback was made, so this comparison does not need
        // the service to be alive. On that thread the report is applied at once, without the
        // queue.
        if (QThread::currentThread() == owner) {
            if (self)
                self->applyDownloadReport(fraction, loadNumber);
            return;
        }
        // Posted to the application object instead of the service, which may already be gone; the
        // weak pointer is looked at only once the call runs on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction, loadNumber] {
                if (self)
                    self->applyDownloadReport(fraction, loadNumber);
            },
            Qt::QueuedConnection);
    };
}

// Builds the callbacks the slot drives a load with. Fetch and read capture copies and never
// `this`, so they can run on without the service; the stage and end callbacks do use `this` and
// update its properties.
ModelLoadSteps<speech::SpeechModelInstance> TranscriptionService::loadSteps(const QString& variant,
                                                                            quint64 loadNumber)
{
    const std::shared_ptr<speech::SpeechEngine> engine = m_engine; // outlives the service if need be
    const TimeLimits limits = m_limits;
    const QString root = ModelPaths::base();
    const speech::DownloadProgressCallback onProgress = downloadProgressForwarder(loadNumber);
    ModelLoadSteps<speech::SpeechModelInstance> steps;
    // Fetching and reading each get a time limit of their own, so a slow download does not use up
    // the time for reading.
    steps.fetch = [engine, variant, root, onProgress, limits](bool checkPresentFiles,
                                                              std::stop_token shutdown) {
        return withModelLoadTimeout(
            limits.downloadSeconds, shutdown,
            [engine, variant, root, onProgress, checkPresentFiles](std::stop_token stop) {
                return fetchVariant(engine, variant, root, onProgress, checkPresentFiles, stop);
            });
    };
    // The file list from the fetch is ignored: the engine finds the model again from the variant
    // and root.
    steps.read = [engine, variant, root, limits](QStringList, std::stop_token shutdown) {
        return withModelLoadTimeout(
            limits.loadSeconds, shutdown, [engine, variant, root](std::stop_token stop) {
                return engine->createInstance(speech::SpeechEngineConfig{variant, root}, stop);
            });
    };
    // Running out of time says nothing about the state of the file, so a timeout is the one
    // failure not taken as a sign of damage.
    steps.mayBeDamaged = [](const std::exception_ptr& failure) {
        return !failureIs<TranscriptionService::ModelTimeoutError>(failure);
    };
    steps.fileName = QStringLiteral("Whisper model file");
    steps.log = log;
    steps.onStage = [this](ModelLoadStage stage) {
        switch (stage) {
        case ModelLoadStage::Fetching:
        case ModelLoadStage::Checking:
            // Both stages go through the engine's download calls, and the flag lets their progress
            // reports in. The later stages clear it, which shuts out reports still queued.
            m_downloadStepRunning = true;
            break;
        case ModelLoadStage::Reading:
            m_downloadStepRunning = false;
            // Lies above 0.95, the highest value a download report can set, so the bar moves
            // forward here.
            setModelLoadProgress(0.97);
            setStatusMessage(QStringLiteral("Loading Whisper model…"));
            break;
        case ModelLoadStage::ReadingAgain:
        case ModelLoadStage::Preparing:
            m_downloadStepRunning = false;
            break;
        }
    };
    // Ends the load for both outcomes. Without a failure the slot must already hold the model,
    // because it is read here with no null check.
    steps.onEnd = [this, loadNumber](const std::exception_ptr& failure) {
        if (failure) {
            // The flag belongs to the newest load, so the end of an older one must not switch off
            // its reports.
            if (loadNumber == m_loadNumber)
                m_downloadStepRunning = false;
            setStatusMessage(QStringLiteral("Failed to load Whisper model"));
            log(QStringLiteral("❌ Whisper model failed to load: ") + describeModelFailure(failure));
            setIsLoadingModel(false);
            return;
        }
        // What the reports show is read first: an unload asked as the load reports frees the
        // model at once.
        const QString variantLoaded = m_slot.held()->modelVariant();
        const QString folderLoaded = m_slot.held()->modelFolder().value_or(QStringLiteral("default"));
        setModelLoadProgress(1.0);
        setStatusMessage(QStringLiteral("Whisper model ready"));
        log(QStringLiteral("✅ Whisper engine initialised"));
        log(QStringLiteral("📌 Transcription model: ") + variantLoaded);
        log(QStringLiteral("📌 Model folder: ") + folderLoaded);
        // Cleared last, so a listener to this change already finds the final progress and message.
        setIsLoadingModel(false);
    };
    return steps;
}

QCoro::Task<void> TranscriptionService::loadModel(std::optional<QString> modelName)
{
    // One load at a time: a second asker (the model screen beside a transcription) waits for
    // the running load and shares its outcome. The service holds the loaded model alone: an
    // unload, even one asked while the load reports, frees it.
    if (m_slot.holds() || m_slot.isLoading()) {
        // Joins with empty steps and no token, since no new load is to begin. The requested name
        // plays no part here: the caller gets whichever model is held or being loaded. A failed
        // load throws from the await below.
        QCoro::Task<std::shared_ptr<speech::SpeechModelInstance>> joining = m_slot.acquire({}, {});
        co_await joining;
        co_return;
    }
    // Taking a new number first makes any report still on its way from an earlier load stale.
    const quint64 loadNumber = ++m_loadNumber;
    setIsLoadingModel(true);
    setModelLoadProgress(0.05);
    setStatusMessage(QStringLiteral("Preparing Whisper model…"));
    // A missing name and an empty one both mean the engine's recommended variant.
    const QString variant = modelName && !modelName->isEmpty() ? *modelName : m_engine->recommendedVariant();
    setStatusMessage(QStringLiteral("Downloading Whisper model…"));
    QCoro::Task<std::shared_ptr<speech::SpeechModelInstance>> loading =
        m_slot.acquire(loadSteps(variant, loadNumber), m_shutdown.get_token());
    co_await loading;
}

QCoro::Task<QList<TranscriptSegment>> TranscriptionService::transcribe(QUrl audioURL)
{
    auto run = transcribeOrFail(std::move(audioURL));
    const std::optional<QList<TranscriptSegment>> segments = co_await run;
    // A failure becomes an empty list here, so it looks the same as audio without speech. Callers
    // that must tell them apart use transcribeOrFail(), which gives no value on failure, or
    // transcribeWithOutcome(), which also gives the reason.
    co_return segments.value_or(QList<TranscriptSegment>{});
}

QCoro::Task<std::optional<QList<TranscriptSegment>>> TranscriptionService::transcribeOrFail(QUrl audioURL)
{
    auto run = transcribeWithOutcome(std::move(audioURL));
    Outcome outcome = co_await run;
    co_return std::move(outcome.segments);
}

// Reports a failed load or engine run through the Outcome instead of throwing. If the service is
// destroyed after the model was taken, the Outcome comes back with neither segments nor an error
// text.
QCoro::Task<TranscriptionService::Outcome> TranscriptionService::transcribeWithOutcome(QUrl audioURL)
{
    QPointer<TranscriptionService> self(this);
    Outcome failed;
    // A load this run joined may have been another caller's, and that caller may have unloaded
    // the model before this run resumed (the start-up model step frees what it has checked):
    // the model is then loaded again.
    bool loaded = false;
    // Goes round again only when a load succeeded but the slot is empty by the time this run
    // resumes. A failed load ends the loop at once, so the three attempts are not retries of a
    // broken download.
    for (int attempt = 0; attempt < 3 && !(loaded && m_slot.holds()); ++attempt) {
        auto ensure = ensureModelLoaded();
        loaded = co_await ensure;
        if (!self || !loaded)
            break;
    }
    // The order of the tests matters: m_slot is a member and may be read only once `self` is known
    // to be alive.
    if (!self || !loaded || !m_slot.holds()) {
        log(QStringLiteral("❌ Transcription failed: the speech model is not loaded"));
        failed.modelUnavailable = true;
        failed.error = QStringLiteral("The speech model is not loaded");
        co_return failed;
    }

    setIsTranscribing(true);
    setProgress(0.1);
    setStatusMessage(QStringLiteral("Transcribing audio…"));
    // This run owns the model alone and releases it when it ends, whatever the outcome.
    std::shared_ptr<speech::SpeechModelInstance> instance = m_slot.take();

    QString path;
    // Accepts file URLs and bare paths without a scheme. Anything else leaves the path empty,
    // which skips the measuring and makes transcribeFile() fail, so the error goes through the
    // usual clean-up below.
    if (audioURL.isLocalFile())
        path = audioURL.toLocalFile();
    else if (audioURL.scheme().isEmpty() && !audioURL.path().isEmpty())
        path = audioURL.path();
    std::vector<speech::SpeechTranscriptionResult> results;
    std::exception_ptr error;
    // The limit grows with the audio's length and this machine's measured rate.
    double seconds = 0.0;
    if (!path.isEmpty()) {
        // Runs on the pool because a file without a usable declared length has to be counted
        // through, which would hold up the main thread.
        QCoro::Task<double> measuring = runOnPool([path] { return audioSeconds(path); });
        seconds = co_await measuring;
        if (!self)
            co_return failed;
    }
    const QString key = speedKey(instance->modelVariant());
    // The base limit plus a share for the audio's length: with a base of 60 and 0.5 per audio
    // second, for instance, 600 seconds of audio give 60 + 300 = 360. A base that already counts
    // as run out stays 0, so that long audio does not extend it.
    const double floor =
        limitHasRunOut(m_limits.transcriptionSeconds)
            ? 0.0
            : m_limits.transcriptionSeconds + seconds * m_limits.transcriptionSecondsPerAudioSecond;
    const ScaledAudioLimit limit = m_speed->audioLimit(key, floor, seconds);
    log(QStringLiteral("Time limit for %1 s of audio: ").arg(seconds, 0, 'f', 1) + limit.describe());
    // Captures a plain pointer to the model, so `instance` in this frame has to stay alive until
    // the run has been awaited. The options are copied, which keeps the engine's work independent
    // of the service.
    const auto transcribing = [model = instance.get(), path, location = audioURL.toDisplayString(),
                               options = m_decodingOptions](std::stop_token stop) {
        return transcribeFile(*model, path, location, options, stop);
    };
    QElapsedTimer clock;
    // Started after the model is loaded and the audio measured, so the recorded time covers the
    // transcription alone.
    clock.start();
    auto run = withTimeout<TranscriptionTimeoutError>(limit.seconds, transcribing, m_shutdown.get_token());
    try {
        results = co_await run;
    } catch (...) {
        // Kept instead of handled here, because handling it touches members and `self` has to be
        // checked first.
        error = std::current_exception();
    }
    if (!self)
        co_return failed;
    // A run stopped at its limit counts too: the next limit is at least `slack` times longer.
    bool timedOut = false;
    // Rethrown only to learn its type; the inner handlers swallow it, and `error` still holds it
    // for the report below.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const TranscriptionTimeoutError&) {
            timedOut = true;
        } catch (...) {
        }
    }
    // Other errors are not recorded, as a run that broke off early would make the machine look
    // faster than it is. Nor is a timeout under a limit that had already run out, or a run during
    // a shutdown, since neither time says anything about speed.
    if ((!error || (timedOut && !limitHasRunOut(limit.seconds))) && !m_shutdown.stop_requested())
        m_speed->recordAudioRun(key, seconds, double(clock.nsecsElapsed()) / 1e9);

    if (error) {
        log(QStringLiteral("❌ Transcription failed: ") + describe(error));
        // The flag is cleared before progress and message, so a listener to this change still
        // reads the old values of both.
        setIsTranscribing(false);
        setProgress(0);
        setStatusMessage(QStringLiteral("Transcription failed"));
        // Reset before the log line, so the message is written once this run has let go of the
        // model.
        instance.reset();
        log(QStringLiteral("Model weights released"));
        failed.error = describe(error);
        co_return failed;
    }

    setProgress(0.9);
    setStatusMessage(QStringLiteral("Processing results…"));
    // May give an empty list when no segment has text left; that still counts as success, with a
    // value in the Outcome.
    QList<TranscriptSegment> segments = buildSegments(results);
    setIsTranscribing(false);
    setProgress(1.0);
    setStatusMessage(QStringLiteral("Transcription complete"));
    log(QStringLiteral("✅ Produced %1 segments").arg(segments.size()));
    instance.reset();
    log(QStringLiteral("Model weights released"));
    Outcome done;
    done.segments = std::move(segments);
    co_return done;
}

// Turns a load failure, which loadModel() throws, into false. True means that a load succeeded,
// not that the slot still holds the model when the caller resumes, so transcribeWithOutcome()
// checks the slot again.
QCoro::Task<bool> TranscriptionService::ensureModelLoaded()
{
    if (m_slot.holds())
        co_return true;
    QPointer<TranscriptionService> self(this);
    bool failed = false;
    auto load = loadModel();
    try {
        co_await load;
    } catch (...) {
        failed = true;
    }
    // The log line is skipped when the service went away during the load, though the result still
    // tells of the failure.
    if (failed && self)
        log(QStringLiteral("Cannot transcribe — model failed to load"));
    co_return !failed;
}

void TranscriptionService::unloadModel()
{
    // The weak pointer keeps nothing alive; it only shows whether someone else still holds the
    // model after the slot has let go.
    const std::weak_ptr<speech::SpeechModelInstance> released = m_slot.unload();
    // Clears the text even during a transcription, whose next step then sets its own message.
    setStatusMessage(QString());
    // Between transcriptions the service is the model's only holder: it is freed here. A
    // running transcription holds its own model and frees it when it ends.
    if (!released.expired())
        log(QStringLiteral("Model unloaded; its memory returns when its last user ends"));
    else if (m_isTranscribing)
        log(QStringLiteral("Model unloaded; the running transcription frees its model when it ends"));
    else
        log(QStringLiteral("Model unloaded and memory returned"));
}

// Like the setters below, stores the value before the signal goes out, so a listener that reads
// the property gets the new one, and stays silent when nothing changed.
void TranscriptionService::setIsTranscribing(bool value)
{
    if (m_isTranscribing == value)
        return;
    m_isTranscribing = value;
    Q_EMIT isTranscribingChanged();
}

void TranscriptionService::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    Q_EMIT progressChanged();
}

void TranscriptionService::setStatusMessage(const QString& value)
{
    // Reports within the same whole percent build the same text: 0.501 and 0.509 both read 50%, so
    // the second sends no signal.
    if (m_statusMessage == value)
        return;
    m_statusMessage = value;
    Q_EMIT statusMessageChanged();
}

void TranscriptionService::setIsLoadingModel(bool value)
{
    if (m_isLoadingModel == value)
        return;
    m_isLoadingModel = value;
    Q_EMIT isLoadingModelChanged();
}

void TranscriptionService::setModelLoadProgress(double value)
{
    // An exact comparison is enough to hold back repeats: fractions of 0.01 and 0.03 are both
    // raised to 0.05, so the second sends no signal.
    if (m_modelLoadProgress == value)
        return;
    m_modelLoadProgress = value;
    Q_EMIT modelLoadProgressChanged();
}

} // namespace corvinta
