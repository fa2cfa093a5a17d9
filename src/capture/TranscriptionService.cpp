#include "TranscriptionService.h"

#include "Log.h"
#include "ModelPaths.h"
#include "TranscriptSegmentBuilder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

namespace corvinta {

namespace {

void log(const QString& text) { logLine(u"TranscriptionService", text); }

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

// The time-limit race around one loading step: the step and a timer run side by side and the
// first to finish decides. When the timer wins, stop is requested on the step's token, the step
// is awaited until it ends and ModelTimeoutError is raised; otherwise the step's value or error
// comes back unchanged. A stop of `shutdown` is passed on to the step as well.
template <typename T, typename Step>
QCoro::Task<T> withModelLoadTimeout(double seconds, std::stop_token shutdown, Step step)
{
    const auto limit = std::chrono::nanoseconds(static_cast<long long>(seconds * 1'000'000'000.0));
    std::stop_source stepStop;
    std::stop_callback passOnShutdown(shutdown, [&stepStop] { stepStop.request_stop(); });

    bool timerFinishedFirst = false;
    bool stepFinished = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (stepFinished)
            return;
        timerFinishedFirst = true;
        stepStop.request_stop();
    });
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(limit));

    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await step(stepStop.get_token()));
    } catch (...) {
        error = std::current_exception();
    }
    stepFinished = true;
    timer.stop();
    if (timerFinishedFirst)
        throw TranscriptionService::ModelTimeoutError();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*value);
}

} // namespace

TranscriptionService::ModelTimeoutError::ModelTimeoutError()
    : std::runtime_error("Model download timed out. Check your internet connection and try again.")
{
}

TranscriptionService::TranscriptionService(std::shared_ptr<speech::SpeechEngine> engine, TimeLimits limits,
                                           QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_limits(limits)
{
}

TranscriptionService::TranscriptionService(std::shared_ptr<speech::SpeechEngine> engine, QObject* parent)
    : TranscriptionService(std::move(engine), TimeLimits{}, parent)
{
}

TranscriptionService::~TranscriptionService() { m_shutdown.request_stop(); }

TranscriptionService::DownloadReport TranscriptionService::downloadReport(double fraction)
{
    DownloadReport report;
    report.modelLoadProgress = std::max(fraction * 0.95, 0.05);
    if (fraction < 1.0)
        report.statusMessage = QStringLiteral("Downloading Whisper… %1%").arg(static_cast<long long>(fraction * 100));
    else
        report.statusMessage = QStringLiteral("Loading Whisper model…");
    return report;
}

void TranscriptionService::applyDownloadReport(double fraction, quint64 loadNumber)
{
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
        if (QThread::currentThread() == owner) {
            if (self)
                self->applyDownloadReport(fraction, loadNumber);
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction, loadNumber] {
                if (self)
                    self->applyDownloadReport(fraction, loadNumber);
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<void> TranscriptionService::loadModel(std::optional<QString> modelName)
{
    if (m_whisperPipe)
        co_return;
    QPointer<TranscriptionService> self(this);
    const std::shared_ptr<speech::SpeechEngine> engine = m_engine; // outlives the service if need be
    const TimeLimits limits = m_limits;
    const std::stop_token shutdown = m_shutdown.get_token();
    const quint64 loadNumber = ++m_loadNumber;

    setIsLoadingModel(true);
    setModelLoadProgress(0.05);
    setStatusMessage(QStringLiteral("Preparing Whisper model…"));
    const QString variant = modelName && !modelName->isEmpty() ? *modelName : engine->recommendedVariant();
    const QString root = ModelPaths::base();
    setStatusMessage(QStringLiteral("Downloading Whisper model…"));

    std::shared_ptr<speech::SpeechModelInstance> instance;
    try {
        m_downloadStepRunning = true;
        const speech::DownloadProgressCallback onProgress = downloadProgressForwarder(loadNumber);
        co_await withModelLoadTimeout<QString>(limits.downloadSeconds, shutdown,
                                               [engine, variant, root, onProgress](std::stop_token stop) {
                                                   return engine->downloadVariant(variant, root, onProgress, stop);
                                               });
        if (!self)
            throw speech::SpeechEngineError(QStringLiteral("The transcription service was closed"));
        m_downloadStepRunning = false;
        setModelLoadProgress(0.97);
        setStatusMessage(QStringLiteral("Loading Whisper model…"));

        instance = co_await withModelLoadTimeout<std::shared_ptr<speech::SpeechModelInstance>>(
            limits.loadSeconds, shutdown, [engine, variant, root](std::stop_token stop) {
                return engine->createInstance(speech::SpeechEngineConfig{variant, root}, stop);
            });
        if (!self)
            throw speech::SpeechEngineError(QStringLiteral("The transcription service was closed"));
    } catch (const std::exception& error) {
        if (self) {
            if (loadNumber == m_loadNumber)
                m_downloadStepRunning = false;
            setStatusMessage(QStringLiteral("Failed to load Whisper model"));
            log(QStringLiteral("❌ Whisper model failed to load: ") + describe(error));
            setIsLoadingModel(false);
        }
        throw;
    }

    m_whisperPipe = instance;
    setModelLoadProgress(1.0);
    setStatusMessage(QStringLiteral("Whisper model ready"));
    log(QStringLiteral("✅ Whisper engine initialised"));
    log(QStringLiteral("📌 Transcription model: ") + instance->modelVariant());
    log(QStringLiteral("📌 Model folder: ") + instance->modelFolder().value_or(QStringLiteral("default")));
    setIsLoadingModel(false);
}

QCoro::Task<QList<TranscribedSegment>> TranscriptionService::transcribe(QUrl audioURL)
{
    QPointer<TranscriptionService> self(this);
    if (!m_whisperPipe) {
        bool loadFailed = false;
        try {
            co_await loadModel();
        } catch (const std::exception&) {
            loadFailed = true;
        }
        if (!self)
            co_return {};
        if (loadFailed) {
            log(QStringLiteral("Cannot transcribe — model failed to load"));
            co_return {};
        }
        if (!m_whisperPipe)
            co_return {};
    }

    setIsTranscribing(true);
    setProgress(0.1);
    setStatusMessage(QStringLiteral("Transcribing audio…"));
    // This run owns the model alone and releases it when it ends, whatever the outcome.
    std::shared_ptr<speech::SpeechModelInstance> instance = std::move(m_whisperPipe);
    m_whisperPipe.reset();

    std::vector<speech::SpeechTranscriptionResult> results;
    QString failure;
    bool succeeded = false;
    QString path;
    if (audioURL.isLocalFile())
        path = audioURL.toLocalFile();
    else if (audioURL.scheme().isEmpty() && !audioURL.path().isEmpty())
        path = audioURL.path();
    if (path.isEmpty()) {
        failure = QStringLiteral("Not a local audio file: ") + audioURL.toDisplayString();
    } else {
        try {
            results = co_await instance->transcribe(path, speech::DecodingOptions{}, m_shutdown.get_token());
            succeeded = true;
        } catch (const std::exception& error) {
            failure = describe(error);
        }
    }
    if (!self)
        co_return {};

    if (!succeeded) {
        log(QStringLiteral("❌ Transcription failed: ") + failure);
        setIsTranscribing(false);
        setProgress(0);
        setStatusMessage(QStringLiteral("Transcription failed"));
        instance.reset();
        log(QStringLiteral("Model weights released"));
        co_return {};
    }

    setProgress(0.9);
    setStatusMessage(QStringLiteral("Processing results…"));
    QList<TranscribedSegment> segments = buildSegments(results);
    setIsTranscribing(false);
    setProgress(1.0);
    setStatusMessage(QStringLiteral("Transcription complete"));
    log(QStringLiteral("✅ Produced %1 segments").arg(segments.size()));
    instance.reset();
    log(QStringLiteral("Model weights released"));
    co_return segments;
}

void TranscriptionService::unloadModel()
{
    m_whisperPipe.reset();
    setStatusMessage(QString());
    log(QStringLiteral("Model unloaded and memory returned"));
}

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
    if (m_modelLoadProgress == value)
        return;
    m_modelLoadProgress = value;
    Q_EMIT modelLoadProgressChanged();
}

} // namespace corvinta
