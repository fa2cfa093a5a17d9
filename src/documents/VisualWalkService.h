#pragma once
// The visual walk: an illustrated Markdown article about one meeting, written from its
// screenshots and transcript by the local vision-language model and the local text model.
//
//   VisualWalkService walk;                                  // idle, holds no model
//   std::optional<QString> doc = co_await walk.generate(meeting, folder); // selection, captions, article
//
// The document stores screenshots as image markers, "@@VWIMG:" + absolute JPEG path + "|" +
// caption + "@@", followed by an "## Extra Screenshots" section for the screenshots the article
// does not place. VisualWalkParser reads it back. The static builders are pure functions, any thread.
//
// Threads: the service is a main-thread object; its coroutines run on the main thread and hand
// selection, model loads and generations to the thread pool. Every observable field changes on
// the main thread only, in the order the run makes the changes, and a signal fires only when a
// value changes. The service must outlive the tasks it returns.
//
// Models: the service fetches the models' files from the hub and has them loaded by the
// VisualWalkRuntimes it was given (the local engines unless told otherwise). A run holds at
// most one model at a time (the vision-language model during the descriptions, then the text
// model) and none between runs; downloadAndVerify() loads the vision-language model once as a
// check and frees it at once. A phase's model is freed (its weights unmapped) by the time the
// run logs it released, and by the time isGenerating turns false, whatever the outcome. Only screenshots
// inside the meeting's own screenshot folder are read or placed in a document.
#include "LlamaModel.h"
#include "Meeting.h"
#include "MeetingScreenshot.h"
#include "ModelCatalogue.h"
#include "ModelSlot.h"
#include "RunSpeed.h"
#include "VisualWalkRuntimes.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvinta {

class VisualWalkService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
public:
    enum class Disposition { Inline, Skip };

    // One screenshot of a visual walk with its caption and whether the article places it.
    struct AnnotatedShot
    {
        MeetingScreenshot screenshot;
        QString caption;
        Disposition disposition = Disposition::Skip;
    };

    // One screenshot as the annotation prompt numbers it.
    struct AnnotationCandidate
    {
        int index = 0; // position among the run's final screenshots
        MeetingScreenshot shot;
        QString description;
        QString transcript; // the speech around the screenshot
    };

    // An expired time limit of a run; logged by its name only.
    struct TimeoutError : std::exception
    {
        const char* what() const noexcept override { return "TimeoutError()"; }
    };

    // Time limits in seconds; tests shorten them. The description, annotation and article limits
    // are floors: a run gets the time it needs at the rates measured on this machine
    // (RunSpeedBook), when that is more.
    struct Timings
    {
        double visionLoadSeconds = 120;
        double textLoadSeconds = 120;
        double descriptionSeconds = 60;
        double annotationSeconds = 120;
        double articleSeconds = 180; // with or without screenshots
    };

    // The final shots of the ranking with their descriptions, aligned by position.
    struct RankedShots
    {
        QList<MeetingScreenshot> shots;
        QStringList descriptions;
    };

    static constexpr int captionTokens = 150;
    static constexpr float captionTemp = 0.1f;
    static constexpr float batchTemp = 0.15f;
    static constexpr float articleTemp = 0.3f;
    static constexpr double transcriptWindow = 45;
    static constexpr int maxScreenshots = 20;
    static constexpr int annotationChunkSize = 12;
    static constexpr int candidateLimit = 40;
    static constexpr double dedupThreshold = 0.08;
    static constexpr double dedupWindowSeconds = 90;
    static constexpr int thumbnailSize = 16;

    static inline const QString kVisionModelId = corvinta::ModelCatalogue::visionRepoId();
    static inline const QString kTextModelId = corvinta::ModelCatalogue::textRepoId();
    // The weights and the vision projector of the vision-language model's repository.
    static inline const QStringList kVisionModelFilePatterns = corvinta::ModelCatalogue::visionFilePatterns();
    static inline const QStringList kTextModelFilePatterns = corvinta::ModelCatalogue::textFilePatterns();

    explicit VisualWalkService(QObject* parent = nullptr);
    // modelThreads: inference threads of each model, 0 for one per hardware thread.
    // speed: where the models' measured rates are kept (none: in memory, for this service alone).
    VisualWalkService(QUrl hubHost, Timings timings, int modelThreads = 0,
                      std::shared_ptr<corvinta::RunSpeedBook> speed = {}, QObject* parent = nullptr);
    // runtimes: loads the models from their files (never null).
    VisualWalkService(QUrl hubHost, Timings timings, std::shared_ptr<VisualWalkRuntimes> runtimes,
                      std::shared_ptr<corvinta::RunSpeedBook> speed = {}, QObject* parent = nullptr);
    ~VisualWalkService() override;

    bool isGenerating() const { return m_isGenerating; }
    double progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    double downloadProgress() const { return m_downloadProgress; }

    // Fetches the vision-language model into its folder when files are missing, loads it once
    // as a check and frees it. No time limit. Throws the hub's or the runtime's error.
    QCoro::Task<void> downloadAndVerify();

    // The visual walk document of a meeting, or none when it has no screenshots of its own, its
    // transcript is blank, the text phase failed, or another run is still going (a second call
    // while one runs is refused and changes nothing). Never throws.
    // Only screenshots inside `screenshotsDir`, the meeting's own folder, are used.
    QCoro::Task<std::optional<QString>> generate(Meeting meeting, QString screenshotsDir);

    // Asks every running and later model load, download and generation of this service to stop
    // at its next step (for the quit: the process must not wait for a generation). A run then
    // fails and yields no document. Destroying the service does the same.
    void stopEngineJobs();

    // ---- the document ----

    // Replaces the article's "<<IMAGE:i>>" tags by the markers of the inline screenshot i (every
    // occurrence), removes tags naming no screenshot, and appends the unplaced inline
    // screenshots and then the extra ones. Model text cannot forge a marker: "@@VWIMG:" and
    // "@@" are taken out of the article and of every caption first.
    static QString buildDocument(const QString& draft, const QList<AnnotatedShot>& inlineShots,
                                 const QList<AnnotatedShot>& extraShots);

    // One annotated shot per candidate, in order, from an answer that begins with "1: ".
    // Logs each decision.
    static QList<AnnotatedShot> parseAnnotations(const QString& response,
                                                 const QList<AnnotationCandidate>& candidates);

    // The text with every "@@VWIMG:" and then every "@@" removed.
    static QString withoutMarkerSyntax(const QString& text);

    // ---- screenshot selection (pure apart from reading the files and one log line) ----
    // Lengths count user-perceived characters.

    // size × size brightness values (0 to 1), row by row, of the image stretched to a square;
    // none when the file cannot be decoded.
    static std::optional<std::vector<float>> grayscaleThumbnail(const QString& path, int size);
    // The speech of the segments starting within transcriptWindow seconds of `time`, joined by
    // spaces; cut to 500 characters plus "…".
    static QString transcriptContext(double time, const QList<TranscriptSegment>& segments);
    static double visualCueScore(const QString& text);
    // Drops near-identical frames taken close together, keeping the one with more speech
    // around it. Only files inside `screenshotsDir` are opened (the others are never compared).
    static QList<MeetingScreenshot> deduplicateByVisualSimilarity(const QList<MeetingScreenshot>& shots,
                                                                  const Meeting& meeting, double threshold,
                                                                  double windowSeconds,
                                                                  const QString& screenshotsDir);
    static QList<MeetingScreenshot> preSelectByTranscript(const QList<MeetingScreenshot>& shots,
                                                          const Meeting& meeting, int limit);
    static RankedShots finalRankAndSelect(const QList<MeetingScreenshot>& shots,
                                          const QStringList& descriptions, const Meeting& meeting, int limit);

Q_SIGNALS:
    void isGeneratingChanged();
    void progressChanged();
    void statusMessageChanged();
    void downloadProgressChanged();

private:
    // The run itself, after the checks; may throw.
    QCoro::Task<std::optional<QString>> runGeneration(Meeting meeting, QList<MeetingScreenshot> screenshots,
                                                      QString screenshotsDir);
    using VisionContainer = std::shared_ptr<VisualWalkVisionRuntime>;
    using TextContainer = std::shared_ptr<VisualWalkTextRuntime>;
    struct TextPhaseResult
    {
        QList<AnnotatedShot> shots;
        QString article;
    };

    // checkPresentFiles: the hub confirms the files that are there (HubClient::PresentFiles).
    QCoro::Task<QStringList> fetchModel(QString repoId, QStringList patterns, bool reportProgress,
                                        bool checkPresentFiles, std::stop_token stop);
    // The loads of the two models; a file that is there and does not load is checked against
    // the hub and fetched again. limitSeconds: none, the load is not limited.
    corvinta::ModelLoadSteps<VisualWalkVisionRuntime> visionSteps(bool reportProgress,
                                                                  std::optional<double> limitSeconds);
    corvinta::ModelLoadSteps<VisualWalkTextRuntime> textSteps();
    // The limit of one run, logged as "Time limit for <what>: …".
    double runLimit(const QString& model, double floorSeconds, int promptTokens, int maxTokens,
                    const QString& what);
    static int promptTokens(const VisualWalkTextRuntime& model,
                            const QList<corvinta::llm::ChatMessage>& messages);
    // Each phase holds the model it loaded alone and lets go of it before it ends: the steps,
    // their races and their pool jobs borrow it, so the model is freed when the phase says so.
    QCoro::Task<QString> runVLMQuery(VisualWalkVisionRuntime* model, QString prompt, QString imagePath,
                                     int maxTokens, float temp, std::stop_token stop);
    QCoro::Task<QString> runMessages(VisualWalkTextRuntime& model, QList<corvinta::llm::ChatMessage> messages,
                                     int maxTokens, float temp, std::stop_token stop);
    QCoro::Task<QString> describeOne(VisualWalkVisionRuntime* model, QString prompt, QString imagePath,
                                     std::stop_token stop);
    QCoro::Task<QString> annotateChunk(VisualWalkTextRuntime& model, QString prompt, int maxTokens,
                                       std::stop_token stop);
    QCoro::Task<QString> writeArticle(VisualWalkTextRuntime& model, QString prompt, int maxTokens,
                                      std::stop_token stop);

    QCoro::Task<QStringList> captionPhase(QList<MeetingScreenshot> shots, Meeting meeting,
                                          QString screenshotsDir);
    // Fills *descriptions (one per shot) as it goes, so a failure keeps those already made.
    QCoro::Task<void> captionWithVLM(VisualWalkVisionRuntime* model, QList<MeetingScreenshot> shots,
                                     Meeting meeting, QString screenshotsDir, QStringList* descriptions);
    QCoro::Task<TextPhaseResult> llmPhase(Meeting meeting, QList<MeetingScreenshot> shots,
                                          QStringList descriptions);
    QCoro::Task<QList<AnnotatedShot>> batchAnnotate(VisualWalkTextRuntime& model, Meeting meeting,
                                                    QList<MeetingScreenshot> shots, QStringList descriptions);
    QCoro::Task<QString> generateArticle(VisualWalkTextRuntime& model, Meeting meeting,
                                         QList<AnnotatedShot> inlineShots);

    // Throws when stopEngineJobs() was called.
    void throwIfStopped() const;
    void stepProgress();
    void setIsGenerating(bool value);
    void setProgress(double value);
    void setStatusMessage(const QString& value);
    void setDownloadProgress(double value);

    QUrl m_hubHost;
    Timings m_timings;
    std::shared_ptr<VisualWalkRuntimes> m_runtimes;
    std::shared_ptr<corvinta::RunSpeedBook> m_speed;
    bool m_isGenerating = false;
    double m_progress = 0.0;
    QString m_statusMessage;
    double m_downloadProgress = 0.0;
    // Each model from its load until its phase takes it (a run holds none between runs).
    corvinta::ModelSlot<VisualWalkVisionRuntime> m_visionSlot;
    corvinta::ModelSlot<VisualWalkTextRuntime> m_textSlot;
    // Stops every engine job of the service, for good (stopEngineJobs(), the destructor).
    std::stop_source m_shutdown;
};

} // namespace corvinta
