#pragma once
// The local text model and the note generator: loads the text model through the model hub and
// llama.cpp, and turns a transcript into segment notes, a title and an executive summary.
//
//   SummarizationService notes;                        // nothing loaded yet
//   auto result = co_await notes.summarize(transcript); // loads, writes, releases the model
//
// Threads: a main-thread object; its coroutines run on the main thread and hand loading and
// generation to the thread pool. Every observable field changes on the main thread only, and
// signals fire only when a value changes. The service must outlive the tasks it returns.
//
// Memory: the service holds at most one model. A note-generation run takes it out of the
// service for its duration (unloadModel() cannot touch it then) and releases it at the end.
// Whoever holds it holds it alone (loads, warm-ups and generations borrow it), so the weights
// are unmapped by the time unloadModel() or the end of a run reports them returned.
#include "FileFetcher.h"
#include "LlamaModel.h"
#include "ModelCatalogue.h"
#include "ModelSlot.h"
#include "RunSpeed.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace corvinta {

class SummarizationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSummarizing READ isSummarizing NOTIFY isSummarizingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString chunkProgress READ chunkProgress NOTIFY chunkProgressChanged)
    Q_PROPERTY(QString modelId READ modelId NOTIFY modelIdChanged)
    Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY isLoadingModelChanged)
    Q_PROPERTY(double modelLoadProgress READ modelLoadProgress NOTIFY modelLoadProgressChanged)
public:
    struct SummaryResult
    {
        QString title;
        QString notes;
        QString briefSummary;
    };

    // An expired time limit of this service.
    struct TimeoutError : std::exception
    {
        const char* what() const noexcept override { return "Operation timed out."; }
    };

    // Time limits in seconds; tests shorten them. The segment limit is a floor: each segment's
    // notes and the executive summary get the time they need at the rates measured on this
    // machine (RunSpeedBook), when that is more.
    struct Timings
    {
        double loadSeconds = 600;
        double warmUpSeconds = 300;
        double segmentSeconds = 120; // each segment's notes and the executive summary
    };

    static constexpr int segmentChars = 6000;
    static constexpr int overlapChars = 600;
    static constexpr int notesTokens = 1800;
    static inline const QString kDefaultModelId = corvinta::ModelCatalogue::textRepoId();
    // The files of the text model's repository that are fetched and loaded.
    static inline const QStringList kModelFilePatterns = corvinta::ModelCatalogue::textFilePatterns();

    explicit SummarizationService(QObject* parent = nullptr);
    // modelThreads: the text model's compute threads, 0 for compute::engineThreadCount().
    // speed: where the measured rates are kept (none: in memory, for this service alone).
    SummarizationService(QUrl hubHost, Timings timings, int modelThreads = 0,
                         std::shared_ptr<corvinta::RunSpeedBook> speed = {}, QObject* parent = nullptr);
    // The stall limit of model downloads (60 s without a byte).
    void setFetchTimings(corvinta::FetchTimings timings) { m_fetchTimings = timings; }
    ~SummarizationService() override;

    bool isSummarizing() const { return m_isSummarizing; }
    double progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    QString chunkProgress() const { return m_chunkProgress; }
    QString modelId() const { return m_modelId; }
    bool isLoadingModel() const { return m_isLoadingModel; }
    double modelLoadProgress() const { return m_modelLoadProgress; }
    bool holdsModel() const { return m_slot.holds(); }
    double segmentTimeout() const { return m_timings.segmentSeconds; }

    // Fetches (when missing), loads and warms up the model of `id` (default: modelId()); returns
    // at once when a model is held. Throws the hub's or runtime's error or TimeoutError.
    QCoro::Task<void> loadModel(std::optional<QString> id = std::nullopt);
    // Drops the held model and frees its memory; a model taken by a run stays with the run.
    Q_INVOKABLE void unloadModel();

    // Notes, title and executive summary of a transcript; none when the transcript is blank,
    // the model cannot be loaded or no notes came out. Never throws.
    // Runs one at a time: a call made while one runs waits for it and takes over its model.
    QCoro::Task<std::optional<SummaryResult>> summarize(QString transcript);

    // Asks every running and later load, download and generation of this service to stop at its
    // next step (for the quit: the process must not wait for a generation). A run then yields
    // no notes. Destroying the service does the same.
    void stopEngineJobs();

    // The text rules of note generation. Lengths count user-perceived characters (grapheme
    // clusters).
    static QStringList segmentTranscript(const QString& transcript);
    // Removes reasoning blocks and trims.
    static QString cleanOutput(const QString& output);
    static QString extractTitle(const QString& notes);
    static QString describeError(std::exception_ptr error);

Q_SIGNALS:
    void isSummarizingChanged();
    void progressChanged();
    void statusMessageChanged();
    void chunkProgressChanged();
    void modelIdChanged();
    void isLoadingModelChanged();
    void modelLoadProgressChanged();

private:
    using Container = std::shared_ptr<corvinta::llm::LlamaModel>;

    // The steps of one load of the model of `repoId`, reporting on this service.
    corvinta::ModelLoadSteps<corvinta::llm::LlamaModel> loadSteps(const QString& repoId);
    // The model file; checkPresentFiles: asks the hub to confirm the files that are there
    // (HubClient::PresentFiles).
    QCoro::Task<QStringList> fetchModelFile(QString repoId, bool checkPresentFiles);
    // The owner of the model (the service between runs, a run while it lasts) holds it alone;
    // every coroutine and pool job below borrows it, so that its release frees the weights.
    static QCoro::Task<Container> loadModelFile(QString path, int threads, std::stop_token stop);
    QCoro::Task<void> warmUp(corvinta::llm::LlamaModel& model, std::stop_token stop);
    QCoro::Task<QString> runInference(corvinta::llm::LlamaModel& model, QString prompt, int maxTokens,
                                      float temperature, std::stop_token stop);
    // The limit of one generation of `prompt`, logged as "Time limit for <what>: …".
    double generationLimit(const corvinta::llm::LlamaModel& model, const QString& prompt, int maxTokens,
                           const QString& what);
    QCoro::Task<SummaryResult> runPipeline(corvinta::llm::LlamaModel& model, QString transcript);
    QCoro::Task<QString> notesForSegment(corvinta::llm::LlamaModel& model, QString segment, bool isFirst,
                                         int index, int total, std::stop_token stop);
    QCoro::Task<QString> briefSummaryFromNotes(corvinta::llm::LlamaModel& model, QString notes,
                                               std::stop_token stop);
    void onLoadProgress(double fraction);
    void stepProgress();

    void setIsSummarizing(bool value);
    void setProgress(double value);
    void setStatusMessage(const QString& value);
    void setChunkProgress(const QString& value);
    void setModelId(const QString& value);
    void setIsLoadingModel(bool value);
    void setModelLoadProgress(double value);

    QUrl m_hubHost;
    Timings m_timings;
    int m_modelThreads = 0;
    std::shared_ptr<corvinta::RunSpeedBook> m_speed;
    bool m_isSummarizing = false;
    double m_progress = 0.0;
    QString m_statusMessage;
    QString m_chunkProgress;
    QString m_modelId = kDefaultModelId;
    bool m_isLoadingModel = false;
    double m_modelLoadProgress = 0.0;
    // The model between runs, and its load.
    corvinta::ModelSlot<corvinta::llm::LlamaModel> m_slot;
    // Set while a run holds the turn; finished when it ends. Runs waiting for their turn.
    std::shared_ptr<QPromise<void>> m_runEnded;
    int m_runsWaiting = 0;
    corvinta::FetchTimings m_fetchTimings;
    // Stops every engine job of the service, for good (stopEngineJobs(), the destructor).
    std::stop_source m_shutdown;
};

} // namespace corvinta
