#pragma once
// Turns one recorded or imported audio file into timed transcript segments with the on-device
// speech engine. The model is fetched and loaded on demand and released after every
// transcription, so no speech model stays in memory between meetings.
//   TranscriptionService transcriber(std::make_shared<speech::WhisperSpeechEngine>(hubHost));
//   QList<TranscriptSegment> segments = co_await transcriber.transcribe(QUrl::fromLocalFile(path));
// Threads: a main-thread object. Its operations are called and resume on the main thread, the
// engine's heavy work runs on worker threads, and every observable change is made on the main
// thread. There are no locks: callers run at most one transcription at a time (the pipeline's
// job queue). Destroying the service asks a running load or transcription to stop; the
// coroutines then end without touching it.
#include "ModelSlot.h"
#include "RunSpeed.h"
#include "SpeechEngine.h"
#include "TranscriptSegment.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <stop_token>

namespace corvinta {

class TranscriptionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY isLoadingModelChanged)
    Q_PROPERTY(double modelLoadProgress READ modelLoadProgress NOTIFY modelLoadProgressChanged)

public:
    // The service's error for an expired time limit, of the download and of the load alike.
    class ModelTimeoutError : public std::runtime_error
    {
    public:
        ModelTimeoutError();
        QString message() const { return QString::fromUtf8(what()); }
    };

    // An expired time limit of a transcription.
    class TranscriptionTimeoutError : public std::runtime_error
    {
    public:
        TranscriptionTimeoutError();
    };

    // Seconds. A transcription's floor is transcriptionSeconds plus
    // transcriptionSecondsPerAudioSecond for every second of its audio (what a machine whose
    // speed is not yet measured gets); above it, the limit is the time the audio needs at the
    // rate measured on this machine (RunSpeedBook::audioLimit). A floor given as zero has run
    // out: the transcription fails before it starts.
    struct TimeLimits
    {
        double downloadSeconds = 600;
        double loadSeconds = 300;
        double transcriptionSeconds = 600;
        double transcriptionSecondsPerAudioSecond = 2.0;
    };

    // decodingOptions are those of every transcription; benchmarks turn the fallback off.
    // speed: where the measured rates are kept (none: in memory, for this service alone).
    explicit TranscriptionService(std::shared_ptr<speech::SpeechEngine> engine, TimeLimits limits,
                                  speech::DecodingOptions decodingOptions = {},
                                  std::shared_ptr<RunSpeedBook> speed = {}, QObject* parent = nullptr);
    explicit TranscriptionService(std::shared_ptr<speech::SpeechEngine> engine, QObject* parent = nullptr);
    ~TranscriptionService() override;

    bool isTranscribing() const { return m_isTranscribing; }
    double progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    bool isLoadingModel() const { return m_isLoadingModel; }
    double modelLoadProgress() const { return m_modelLoadProgress; }
    // Whether a model is loaded and waiting for the next transcription.
    bool hasLoadedModel() const { return m_slot.holds(); }

    // Fetches and loads the variant (the engine's recommendation when none or empty). Returns at
    // once when a model is loaded; a call made while a load runs waits for that load (whatever
    // variant it loads) and shares its outcome, so one model is loaded at a time. Throws
    // speech::SpeechEngineError or ModelTimeoutError.
    QCoro::Task<void> loadModel(std::optional<QString> modelName = std::nullopt);

    // The file's segments in the engine's order; an empty list when the model cannot be loaded
    // or the transcription fails (its time limit too). Never throws. Afterwards no model is
    // loaded. Each run's rate is recorded in the speed book under speedKey(variant).
    QCoro::Task<QList<TranscriptSegment>> transcribe(QUrl audioURL);
    // The same, telling a failure (none: no model, a file that cannot be decoded, an engine
    // error) from a file with no speech in it (an empty list).
    QCoro::Task<std::optional<QList<TranscriptSegment>>> transcribeOrFail(QUrl audioURL);
    // The same, saying why a run failed: the model's failure (none could be loaded: a later run
    // may succeed once it is there) or the audio's (it cannot be decoded, the engine failed on
    // it, its time limit ran out), with the reason as a sentence.
    struct Outcome
    {
        std::optional<QList<TranscriptSegment>> segments; // none: the run failed
        bool modelUnavailable = false;
        QString error;
    };
    QCoro::Task<Outcome> transcribeWithOutcome(QUrl audioURL);

    // Drops the loaded model (if any) and clears the status.
    void unloadModel();

    // Asks every running and later load and transcription to stop at its next step (for the
    // quit: the process must not wait for a transcription). A transcription then fails.
    // Destroying the service does the same.
    void stopEngineJobs();

    // What one download report of fraction f shows: the load progress and the status text.
    struct DownloadReport
    {
        double modelLoadProgress;
        QString statusMessage;
    };
    static DownloadReport downloadReport(double fraction);

    // The speed book's key of a speech variant's rate.
    static QString speedKey(const QString& variant);
    // The length of an audio file in seconds: what its header declares, else counted by
    // decoding it (a killed recording's file declares none); 0 when it cannot be read. Blocks.
    static double audioSeconds(const QString& path);

Q_SIGNALS:
    void isTranscribingChanged();
    void progressChanged();
    void statusMessageChanged();
    void isLoadingModelChanged();
    void modelLoadProgressChanged();

private:
    void setIsTranscribing(bool value);
    void setProgress(double value);
    void setStatusMessage(const QString& value);
    void setIsLoadingModel(bool value);
    void setModelLoadProgress(double value);
    void applyDownloadReport(double fraction, quint64 loadNumber);
    // Loads the model unless one is loaded; false (and logged) when the load failed.
    QCoro::Task<bool> ensureModelLoaded();
    speech::DownloadProgressCallback downloadProgressForwarder(quint64 loadNumber);
    // The steps of one load of `variant`, reporting on this service.
    ModelLoadSteps<speech::SpeechModelInstance> loadSteps(const QString& variant, quint64 loadNumber);

    std::shared_ptr<speech::SpeechEngine> m_engine;
    TimeLimits m_limits;
    std::shared_ptr<RunSpeedBook> m_speed;
    speech::DecodingOptions m_decodingOptions;
    bool m_isTranscribing = false;
    double m_progress = 0;
    QString m_statusMessage;
    bool m_isLoadingModel = false;
    double m_modelLoadProgress = 0;
    // Download reports count only while their own download step runs: a report that arrives
    // after it ended must not move the progress back.
    quint64 m_loadNumber = 0;
    bool m_downloadStepRunning = false;
    // The model between transcriptions, held by the service alone, and its load.
    ModelSlot<speech::SpeechModelInstance> m_slot;
    // Asked to stop when the service goes away or stopEngineJobs() is called.
    std::stop_source m_shutdown;
};

} // namespace corvinta
