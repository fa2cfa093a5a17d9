/*
 * Turns a meeting's transcript and screenshots into one illustrated document. generate() filters
 * the input, admits one run at a time and turns any failure into a status message; runGeneration()
 * then picks screenshots, describes them with the vision model, ranks them, has the text model
 * annotate them and write the article, and assembles the result. Each phase takes its model from a
 * slot, holds it alone and drops it before the next phase begins, so the two models are not held
 * together. Model work runs as pool jobs awaited from coroutines, and m_shutdown is the stop
 * source for every load and generation.
 */
#include "HubClient.h"
#include "Log.h"
#include "ModelPaths.h"
#include "OwnerThread.h"
#include "PoolJob.h"
#include "ScreenshotPaths.h"
#include "TextUtils.h"
#include "TimeLimit.h"
#include "VisualWalkPrompts.h"
#include "VisualWalkService.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <functional>

namespace corvinta {

using corvinta::llm::ChatMessage;
using corvinta::llm::GenerationResult;
using corvinta::llm::GenerationSettings;
using corvinta::llm::LlmError;

namespace {

void log(const QString& text)
{
    logLine(u"VisualWalkService", text);
}

// Every generation of a run: nucleus 0.9, 512 prompt tokens per step, no repetition penalty,
// and (the context is emptied at the start) no cache carried over.
GenerationSettings settingsFor(int maxTokens, float temperature)
{
    GenerationSettings s;
    s.maxTokens = maxTokens;
    s.temperature = temperature;
    s.topP = 0.9f;
    s.prefillBatch = 512;
    s.repetitionPenalty = std::nullopt;
    s.repetitionContextSize = 20;
    return s;
}

QString fallbackCaption(const MeetingScreenshot& shot)
{
    return VisualWalkPrompts::fallbackCaption(shot.formattedTimestamp());
}

QSet<QUuid> idsOf(const QList<MeetingScreenshot>& shots)
{
    // Built as sets because runGeneration() looks up every screenshot in them to find what each
    // selection step left out.
    QSet<QUuid> ids;
    for (const MeetingScreenshot& shot : shots)
        ids.insert(shot.id);
    return ids;
}

// Frees a phase's model: its cache first, then the model itself whatever that did. Returns what
// freeing the cache threw.
template <typename Runtime> std::exception_ptr releaseModel(std::shared_ptr<Runtime>& model)
{
    // The exception is kept and returned, not thrown, so that the reset below is reached in either
    // case and the caller chooses what to rethrow. The pointer must not be null on entry.
    std::exception_ptr failure;
    try {
        model->releaseCache();
    } catch (...) {
        failure = std::current_exception();
    }
    // Drops this reference only. Both phases unload their slot beforehand, so that this one is the
    // last.
    model.reset();
    return failure;
}

// What the selection job brings back from the pool. Both lists are needed: candidates are picked
// from deduplicated, and runGeneration() compares the two to find the screenshots that were passed
// over.
struct Selection
{
    QList<MeetingScreenshot> deduplicated;
    QList<MeetingScreenshot> candidates;
};

} // namespace

// --- Models --------------------------------------------------------------------------------

QCoro::Task<QStringList> VisualWalkService::fetchModel(QString repoId, QStringList patterns,
                                                       bool reportProgress, bool checkPresentFiles,
                                                       std::stop_token stop)
{
    // The id names the repository and, through modelDir(), also the local folder, so it is checked
    // before either is used.
    if (!ModelPaths::isSafeRepoId(repoId))
        throw LlmError(QStringLiteral("Invalid model id \"%1\"").arg(repoId));
    HubClient hub(m_hubHost);
    HubClient::ProgressCallback progress;
    if (reportProgress)
        progress = onOwnerThread(this, [](VisualWalkService& service, double fraction) {
            // A fraction outside the range is pulled back, for example 1.02 to 1.0. When no
            // progress is wanted the callback stays empty.
            service.setDownloadProgress(std::clamp(fraction, 0.0, 1.0));
        });
    // The hub and this task are locals of the coroutine, so both stay alive in its frame until the
    // transfer has ended.
    QCoro::Task<QStringList> download =
        hub.download(repoId, QStringLiteral("main"), patterns, ModelPaths::modelDir(repoId), progress, stop,
                     checkPresentFiles ? HubClient::PresentFiles::Check : HubClient::PresentFiles::Trust);
    const QStringList files = co_await download;
    co_return files;
}

ModelLoadSteps<VisualWalkVisionRuntime> VisualWalkService::visionSteps(bool reportProgress,
                                                                       std::optional<double> limitSeconds)
{
    // The slot is given the parts of a load as functions: how to get the files, how to read them,
    // and which failures speak against the files. The time limit belongs to the reading alone, so
    // a slow transfer does not use it up.
    ModelLoadSteps<VisualWalkVisionRuntime> steps;
    steps.fetch = [this, reportProgress](bool checkPresentFiles, std::stop_token stop) {
        return fetchModel(kVisionModelId, kVisionModelFilePatterns, reportProgress, checkPresentFiles, stop);
    };
    // Captures the runtimes and not the service, so the pool job that reads the files does not
    // reach into the service's members.
    steps.read = [runtimes = m_runtimes, limitSeconds](QStringList files, std::stop_token shutdown) {
        const auto load = [runtimes, files](std::stop_token stop) -> QCoro::Task<VisionContainer> {
            return runOnPool([runtimes, files, stop] { return runtimes->loadVision(files, stop); });
        };
        // With a limit, withTimeout() calls load with a stop token of its own choosing; without
        // one, load gets the shutdown token directly. In both cases a shutdown can reach the job.
        return limitSeconds ? withTimeout<TimeoutError>(*limitSeconds, load, shutdown) : load(shutdown);
    };
    // Running out of time says that the load was slow, not that the files are bad, so a timeout
    // does not count as a sign of damage. Any other failure does.
    steps.mayBeDamaged = [](const std::exception_ptr& failure) { return !failureIs<TimeoutError>(failure); };
    steps.fileName = QStringLiteral("vision model file");
    steps.log = log;
    return steps;
}

ModelLoadSteps<VisualWalkTextRuntime> VisualWalkService::textSteps()
{
    // Differs from the vision steps in two ways: the transfer never reports progress, and the load
    // always has a time limit.
    ModelLoadSteps<VisualWalkTextRuntime> steps;
    steps.fetch = [this](bool checkPresentFiles, std::stop_token stop) {
        return fetchModel(kTextModelId, kTextModelFilePatterns, false, checkPresentFiles, stop);
    };
    // The limit is copied when the steps are built, so a later change of m_timings does not affect
    // a load already set up.
    steps.read = [runtimes = m_runtimes, seconds = m_timings.textLoadSeconds](QStringList files,
                                                                              std::stop_token shutdown) {
        const auto load = [runtimes, files](std::stop_token stop) -> QCoro::Task<TextContainer> {
            return runOnPool([runtimes, files, stop] { return runtimes->loadText(files, stop); });
        };
        return withTimeout<TimeoutError>(seconds, load, shutdown);
    };
    steps.mayBeDamaged = [](const std::exception_ptr& failure) { return !failureIs<TimeoutError>(failure); };
    steps.fileName = QStringLiteral("text model file");
    steps.log = log;
    return steps;
}

QCoro::Task<void> VisualWalkService::downloadAndVerify()
{
    setDownloadProgress(0.0);
    // No time limit: the check loads the model as long as it takes. It holds the model alone.
    QCoro::Task<VisionContainer> loading =
        m_visionSlot.acquire(visionSteps(true, std::nullopt), m_shutdown.get_token());
    // A failed load throws from here, so the final progress value below is set only once the model
    // was really loaded.
    VisionContainer container = co_await loading;
    m_visionSlot.unload();
    container->releaseCache();
    container.reset();
    setDownloadProgress(1.0);
}

// --- Model runs ----------------------------------------------------------------------------

QCoro::Task<QString> VisualWalkService::runVLMQuery(VisualWalkVisionRuntime* model, QString prompt,
                                                    QString imagePath, int maxTokens, float temp,
                                                    std::stop_token stop)
{
    // This is a plain function, not a coroutine: it returns the pool's task at once and its
    // parameters are gone by the time the job runs. The job therefore holds copies. The model is
    // only borrowed by pointer, and the caller must keep it alive until the task has ended, as
    // captionPhase() does with its container.
    const GenerationSettings settings = settingsFor(maxTokens, temp);
    return runOnPool([model, prompt, imagePath, settings, stop, speed = m_speed] {
        const GenerationResult run = model->describe(prompt, imagePath, settings, stop);
        // The recorded run is used again: captionWithVLM() asks m_speed for the prompt tokens of
        // the last one when it sets the limit for the next screenshot.
        speed->recordRun(kVisionModelId, run.measurement());
        return run.text;
    });
}

QCoro::Task<QString> VisualWalkService::runMessages(VisualWalkTextRuntime& model, QList<ChatMessage> messages,
                                                    int maxTokens, float temp, std::stop_token stop)
{
    // The steps are posted to run later, when the service may already be gone; the guarded pointer
    // is null by then, and the step does nothing.
    QPointer<VisualWalkService> self(this);
    // Each chunk posts its step without waiting; the steps reach the main thread before the
    // job's end does, so they land before any later value the run sets.
    auto onChunk = [self](const QString&) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->stepProgress();
            },
            Qt::QueuedConnection);
    };
    const GenerationSettings settings = settingsFor(maxTokens, temp);
    // As in runVLMQuery(), the job owns copies of everything except the model, which it borrows by
    // address. llmPhase() keeps its container until the awaited job has ended.
    return runOnPool([model = &model, messages, settings, onChunk, stop, speed = m_speed] {
        const GenerationResult run = model->generate(messages, settings, onChunk, stop);
        speed->recordRun(kTextModelId, run.measurement());
        return run.text;
    });
}

QCoro::Task<QString> VisualWalkService::describeOne(VisualWalkVisionRuntime* model, QString prompt,
                                                    QString imagePath, std::stop_token stop)
{
    const QString answer = co_await runVLMQuery(model, prompt, imagePath, captionTokens, captionTemp, stop);
    co_return VisualWalkPrompts::cleanModelText(answer);
}

QCoro::Task<QString> VisualWalkService::annotateChunk(VisualWalkTextRuntime& model, QString prompt,
                                                      int maxTokens, std::stop_token stop)
{
    // The assistant message is a beginning that the model carries on from, so its answer lacks the
    // leading "1: " and batchAnnotate() puts it back. batchAnnotate() also builds this same pair
    // of messages to count tokens; a change here must be made there too, or the time limit is
    // worked out for a different prompt.
    const QList<ChatMessage> messages{{QStringLiteral("user"), prompt},
                                      {QStringLiteral("assistant"), VisualWalkPrompts::annotationPrefill()}};
    const QString answer = co_await runMessages(model, messages, maxTokens, batchTemp, stop);
    co_return VisualWalkPrompts::cleanModelText(answer);
}

QCoro::Task<QString> VisualWalkService::writeArticle(VisualWalkTextRuntime& model, QString prompt,
                                                     int maxTokens, std::stop_token stop)
{
    // Same arrangement as in annotateChunk(): the model continues the begun heading,
    // generateArticle() restores the heading mark, and it counts the tokens of an identical pair
    // of messages.
    const QList<ChatMessage> messages{{QStringLiteral("user"), prompt},
                                      {QStringLiteral("assistant"), VisualWalkPrompts::articlePrefill()}};
    const QString answer = co_await runMessages(model, messages, maxTokens, articleTemp, stop);
    co_return VisualWalkPrompts::cleanModelText(answer);
}

// --- The phases ----------------------------------------------------------------------------

QCoro::Task<void> VisualWalkService::captionWithVLM(VisualWalkVisionRuntime* model,
                                                    QList<MeetingScreenshot> shots, Meeting meeting,
                                                    QString screenshotsDir, QStringList* descriptions)
{
    // The results go straight into the caller's list, which must already have one entry per
    // screenshot. Because of that, the descriptions written before an exception survive it.
    const qsizetype n = shots.size();
    for (qsizetype i = 1; i <= n; ++i) {
        throwIfStopped();
        const MeetingScreenshot& shot = shots[i - 1];
        // Moves from 0.05 towards 0.35 and counts finished screenshots: with four of them the
        // values are 0.05, 0.125, 0.2 and 0.275.
        setProgress(0.05 + 0.3 * double(i - 1) / double(n));
        setStatusMessage(QStringLiteral("Describing screenshot %1 of %2…").arg(i).arg(n));
        const QString path = shot.imageFileURL.toLocalFile();
        // A missing file costs only its own description. The entry stays empty, and later steps
        // use the timestamp caption in its place.
        if (!isExistingFileInsideFolder(path, screenshotsDir)) {
            log(QStringLiteral("[%1] ⬛ file missing").arg(i));
            continue;
        }
        const QString context = transcriptContext(shot.timestamp, meeting.transcriptSegments);
        const QString prompt = VisualWalkPrompts::descriptionPrompt(context);
        const auto describe = [this, model, prompt, path](std::stop_token stop) {
            return describeOne(model, prompt, path, stop);
        };
        // The image's tokens are known once one was described; the text prompt is short beside them.
        const double limit = runLimit(kVisionModelId, m_timings.descriptionSeconds,
                                      m_speed->lastPromptTokens(kVisionModelId).value_or(0), captionTokens,
                                      QStringLiteral("screenshot %1").arg(i));
        // The limit holds for one screenshot, not for the loop. Running over it throws out of the
        // loop, so the screenshots after this one are not tried.
        const QString answer = co_await withTimeout<TimeoutError>(limit, describe, m_shutdown.get_token());
        // Empties the cache after each image, so that it does not keep growing over the loop.
        model->releaseCache();
        const QString description = VisualWalkPrompts::cleanCaption(answer.trimmed());
        log(QStringLiteral("[%1] 👁 ").arg(i) + VisualWalkPrompts::firstCharacters(description, 80));
        (*descriptions)[i - 1] = description;
    }
}

QCoro::Task<QStringList> VisualWalkService::captionPhase(QList<MeetingScreenshot> shots, Meeting meeting,
                                                         QString screenshotsDir)
{
    // A failed load or description does not fail this phase: it is logged, and the affected
    // entries stay empty. A failure to release the model is passed on. The returned list has one
    // entry per screenshot, in the same order.
    setStatusMessage(QStringLiteral("Loading vision model…"));
    QStringList descriptions;
    for (qsizetype i = 0; i < shots.size(); ++i)
        descriptions << QString();

    VisionContainer container;
    QString loadError;
    // The transfer has no time limit while it makes progress; the limit bounds the load. The
    // phase holds the model alone. Locals outside the try block (CONTRIBUTING.md, "Coroutines").
    QCoro::Task<VisionContainer> loading =
        m_visionSlot.acquire(visionSteps(false, m_timings.visionLoadSeconds), m_shutdown.get_token());
    try {
        container = co_await loading;
    } catch (...) {
        loadError = describeModelFailure(std::current_exception());
    }
    // Reached after a failed load as well. It makes the slot let go, so that the local container
    // decides when the model is freed.
    m_visionSlot.unload();
    // The container is still null only when the load threw. The run goes on without descriptions,
    // since an article can be written from the transcript alone.
    if (!container) {
        log(QStringLiteral("⚠️ Qwen3-VL failed (") + loadError +
            QStringLiteral(") — using empty descriptions"));
        co_return descriptions;
    }

    QString describeFailure;
    try {
        co_await captionWithVLM(container.get(), shots, meeting, screenshotsDir, &descriptions);
    } catch (...) {
        describeFailure = describeModelFailure(std::current_exception());
    }
    if (!describeFailure.isEmpty()) {
        // The descriptions made before the failure stay; the rest are empty.
        const auto made = std::count_if(descriptions.cbegin(), descriptions.cend(),
                                        [](const QString& d) { return !d.isEmpty(); });
        log(QStringLiteral("⚠️ Qwen3-VL failed (") + describeFailure +
            QStringLiteral(") — keeping %1 description(s) made so far").arg(made));
    }
    // The phase's frame outlives its end: the model goes here, not with the frame, even when
    // releasing its cache fails.
    const std::exception_ptr releaseFailure = releaseModel(container);
    // Rethrown only now, when the model is already gone; generate() then reports the run as
    // failed.
    if (releaseFailure)
        std::rethrow_exception(releaseFailure);
    co_return descriptions;
}

QCoro::Task<QList<VisualWalkService::AnnotatedShot>>
VisualWalkService::batchAnnotate(VisualWalkTextRuntime& model, Meeting meeting,
                                 QList<MeetingScreenshot> shots, QStringList descriptions)
{
    // The screenshots are put to the text model in chunks, one prompt and one time limit each, and
    // the answers are appended in chunk order.
    setStatusMessage(QStringLiteral("Analysing screenshots…"));
    setProgress(0.42);
    const QString topic =
        VisualWalkPrompts::meetingTopic(meeting.briefSummary, meeting.summary, meeting.fullTranscript());

    QList<AnnotationCandidate> candidates;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        // value() gives an empty string for an index past the end, so a shorter list of
        // descriptions leads to timestamp captions and not to a bad access.
        const QString description = descriptions.value(i);
        candidates << AnnotationCandidate{int(i), shots[i],
                                          description.isEmpty() ? fallbackCaption(shots[i]) : description,
                                          transcriptContext(shots[i].timestamp, meeting.transcriptSegments)};
    }
    QList<AnnotatedShot> annotated;
    // Without screenshots there is nothing to ask, and the empty result leads generateArticle() to
    // the prompt without images.
    if (candidates.isEmpty())
        co_return annotated;

    const qsizetype n = candidates.size();
    // Division rounded up, so a last, partly filled chunk is counted. With a chunk size of 6, for
    // example, 13 screenshots give (13 + 5) / 6 = 3 chunks.
    const int chunkCount = int((n + annotationChunkSize - 1) / annotationChunkSize);
    for (int c = 0; c < chunkCount; ++c) {
        throwIfStopped();
        const qsizetype first = qsizetype(c) * annotationChunkSize;
        // mid() stops at the end of the list, so the last chunk may be shorter; the code below
        // uses chunk.size() and not the constant.
        const QList<AnnotationCandidate> chunk = candidates.mid(first, annotationChunkSize);
        const QString status = VisualWalkPrompts::annotationChunkStatus(
            int(first), int(first + chunk.size() - 1), int(n), chunkCount);
        // The status is empty when there is just one chunk, and the general message set above then
        // stays.
        if (!status.isEmpty())
            setStatusMessage(status);
        QStringList entries;
        // The numbers start again at 1 in every chunk, because the begun answer always opens with
        // "1: ". They are positions in the chunk, unlike the index stored in the candidate, which
        // counts over all screenshots.
        for (qsizetype k = 0; k < chunk.size(); ++k)
            entries << VisualWalkPrompts::annotationEntry(int(k) + 1, chunk[k].shot.formattedTimestamp(),
                                                          chunk[k].description, chunk[k].transcript);
        const QString prompt = VisualWalkPrompts::annotationPrompt(topic, entries);
        const int maxTokens = VisualWalkPrompts::annotationMaxTokens(int(chunk.size()));
        const auto annotate = [this, model = &model, prompt, maxTokens](std::stop_token stop) {
            return annotateChunk(*model, prompt, maxTokens, stop);
        };
        // Built only to count the prompt's tokens for the limit; annotateChunk() makes its own
        // copy for the run.
        const QList<ChatMessage> messages{
            {QStringLiteral("user"), prompt},
            {QStringLiteral("assistant"), VisualWalkPrompts::annotationPrefill()}};
        const double limit =
            runLimit(kTextModelId, m_timings.annotationSeconds, promptTokens(model, messages), maxTokens,
                     QStringLiteral("annotation %1/%2").arg(c + 1).arg(chunkCount));
        const QString answer = co_await withTimeout<TimeoutError>(limit, annotate, m_shutdown.get_token());
        // The answer continues after the begun "1: ". Without putting that back, the first line
        // would have no number and the first screenshot of the chunk would lose its annotation.
        annotated << parseAnnotations(VisualWalkPrompts::annotationAnswerStart() + answer, chunk);
        // The last chunk is left out because llmPhase() empties the cache itself once this method
        // returns.
        if (c + 1 < chunkCount)
            model.releaseCache();
    }
    co_return annotated;
}

QCoro::Task<QString> VisualWalkService::generateArticle(VisualWalkTextRuntime& model, Meeting meeting,
                                                        QList<AnnotatedShot> inlineShots)
{
    throwIfStopped();
    setStatusMessage(QStringLiteral("Writing Visual Walk…"));
    setProgress(0.68);
    const QString content =
        VisualWalkPrompts::meetingContent(meeting.briefSummary, meeting.summary, meeting.fullTranscript());
    QStringList labels;
    for (const Speaker& speaker : meeting.speakers)
        labels << speaker.label;
    // The date is taken after the change to local time, since the day can differ: 23:30 UTC is
    // already the next day two hours further east.
    const QString header = VisualWalkPrompts::meetingHeader(meeting.title, meeting.date.toLocalTime().date(),
                                                            meeting.formattedDuration(), labels, content);
    QList<VisualWalkPrompts::ArticleShot> shots;
    // The order matters: the prompt numbers its image tags by position in this list, from 0.
    for (const AnnotatedShot& shot : inlineShots)
        shots << VisualWalkPrompts::ArticleShot{shot.screenshot.formattedTimestamp(), shot.caption};
    const QString prompt = VisualWalkPrompts::articlePrompt(header, shots);
    // Without screenshots the budget is fixed at 1400 tokens, just under the 1500 that
    // articleMaxTokens() gives as a minimum.
    const int maxTokens = shots.isEmpty() ? 1400 : VisualWalkPrompts::articleMaxTokens(int(shots.size()));
    // The same limit with or without screenshots: an article must not run unbounded.
    const auto write = [this, model = &model, prompt, maxTokens](std::stop_token stop) {
        return writeArticle(*model, prompt, maxTokens, stop);
    };
    const QList<ChatMessage> messages{{QStringLiteral("user"), prompt},
                                      {QStringLiteral("assistant"), VisualWalkPrompts::articlePrefill()}};
    const double limit = runLimit(kTextModelId, m_timings.articleSeconds, promptTokens(model, messages),
                                  maxTokens, QStringLiteral("the article"));
    const QString answer = co_await withTimeout<TimeoutError>(limit, write, m_shutdown.get_token());
    // The model continued the begun title line, so the heading mark has to be put back in front
    // for the title to be a Markdown heading.
    co_return VisualWalkPrompts::articleAnswerStart() + answer;
}

QCoro::Task<VisualWalkService::TextPhaseResult>
VisualWalkService::llmPhase(Meeting meeting, QList<MeetingScreenshot> shots, QStringList descriptions)
{
    setStatusMessage(QStringLiteral("Loading language model…"));
    QCoro::Task<TextContainer> loading = m_textSlot.acquire(textSteps(), m_shutdown.get_token());
    // Unlike the vision phase, a failed load is not caught here: without the text model there is
    // no article, so the exception ends the run.
    TextContainer container = co_await loading;
    m_textSlot.unload();
    // The phase holds the model alone (the steps borrow it) and lets go of it before it ends,
    // failed or not: its frame outlives its end until the run next suspends. Locals at function
    // scope (CONTRIBUTING.md, "Coroutines").
    TextPhaseResult result;
    QList<AnnotatedShot> inlineShots;
    std::exception_ptr failure;
    try {
        result.shots = co_await batchAnnotate(*container, meeting, shots, descriptions);
        // The article is a new prompt, so what the last annotation chunk left in the cache is
        // dropped first.
        container->releaseCache();
        // Only inline screenshots are offered to the article. They keep the order of result.shots,
        // which runGeneration() relies on when it filters that list again.
        for (const AnnotatedShot& shot : result.shots) {
            if (shot.disposition == Disposition::Inline)
                inlineShots << shot;
        }
        result.article = co_await generateArticle(*container, meeting, inlineShots);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::exception_ptr releaseFailure = releaseModel(container);
    // When both went wrong, the failure of the phase itself is passed on and the one from the
    // release is dropped.
    if (failure || releaseFailure)
        std::rethrow_exception(failure ? failure : releaseFailure);
    co_return result;
}

// --- The run -------------------------------------------------------------------------------

void VisualWalkService::stopEngineJobs()
{
    // Only asks for the stop and does not wait for the jobs to end. The check keeps repeated calls
    // from logging again. A stop request cannot be withdrawn, so every later throwIfStopped() on
    // the same source throws.
    if (!m_shutdown.stop_requested())
        log(QStringLiteral("Stopping every model load and generation"));
    m_shutdown.request_stop();
}

void VisualWalkService::throwIfStopped() const
{
    // A stopped generation returns what it had written: that is no step's answer.
    if (m_shutdown.stop_requested())
        throw LlmError(QStringLiteral("The Visual Walk was stopped"));
}

QCoro::Task<std::optional<QString>> VisualWalkService::generate(Meeting meeting, QString screenshotsDir)
{
    // Markers name files by path: only the meeting's own screenshot folder is trusted.
    QList<MeetingScreenshot> screenshots;
    // The kind of URL is tested first, because toLocalFile() gives an empty path for a URL that is
    // not a local file.
    for (const MeetingScreenshot& shot : meeting.screenshots) {
        if (shot.imageFileURL.isLocalFile() &&
            isPathInsideFolder(shot.imageFileURL.toLocalFile(), screenshotsDir))
            screenshots << shot;
    }
    // Returns without touching flag, progress or status. An empty result can thus mean nothing to
    // do, a run already going on, or a failure; only the failure also sets the status message.
    if (screenshots.isEmpty() || meeting.fullTranscript().trimmed().isEmpty())
        co_return std::nullopt;
    // There is no suspension between this test and setIsGenerating(true) below, so a second call
    // on the same thread cannot slip in between them.
    if (m_isGenerating) {
        log(QStringLiteral("A Visual Walk is already being generated; this request is ignored"));
        co_return std::nullopt;
    }
    if (screenshots.size() < meeting.screenshots.size())
        log(QStringLiteral("Ignoring %1 screenshot(s) outside the meeting's screenshot folder")
                .arg(meeting.screenshots.size() - screenshots.size()));

    setIsGenerating(true);
    // Whatever a phase throws ends this run as a failure: the flag never stays set and the
    // next run can start.
    std::optional<QString> document;
    QString failure;
    // The arguments are moved into the run, so meeting, screenshots and screenshotsDir must not be
    // read after this statement. The log line that needs their sizes stands before it for that
    // reason.
    QCoro::Task<std::optional<QString>> running =
        runGeneration(std::move(meeting), std::move(screenshots), std::move(screenshotsDir));
    try {
        document = co_await running;
    } catch (...) {
        failure = describeModelFailure(std::current_exception());
        // An empty text means success to the check below, so a failure that comes without a
        // description needs a text of its own.
        if (failure.isEmpty())
            failure = QStringLiteral("Unknown error");
    }
    if (!failure.isEmpty()) {
        log(QStringLiteral("❌ ") + failure);
        setStatusMessage(QStringLiteral("Visual Walk generation failed"));
    }
    // Reached after success and failure alike, because everything thrown by the run was caught
    // above.
    setIsGenerating(false);
    co_return document;
}

QCoro::Task<std::optional<QString>> VisualWalkService::runGeneration(Meeting meeting,
                                                                     QList<MeetingScreenshot> screenshots,
                                                                     QString screenshotsDir)
{
    setProgress(0.02);
    setStatusMessage(QStringLiteral("Selecting key screenshots…"));

    // The comparison of images runs on the pool, and the job works on its own copies of the lists.
    QCoro::Task<Selection> selecting = runOnPool([screenshots, meeting, screenshotsDir]() -> Selection {
        Selection s;
        s.deduplicated = deduplicateByVisualSimilarity(screenshots, meeting, dedupThreshold,
                                                       dedupWindowSeconds, screenshotsDir);
        s.candidates = preSelectByTranscript(s.deduplicated, meeting, candidateLimit);
        return s;
    });
    const Selection selection = co_await selecting;
    log(QStringLiteral("Selection: %1 → dedup %2 → stage-1 %3")
            .arg(screenshots.size())
            .arg(selection.deduplicated.size())
            .arg(selection.candidates.size()));

    // The descriptions run parallel to selection.candidates: entry i belongs to candidate i. The
    // ranking and the loop over the rejects depend on this.
    const QStringList descriptions = co_await captionPhase(selection.candidates, meeting, screenshotsDir);
    log(QStringLiteral("Qwen3-VL released"));
    // captionPhase() turns the exception of a stop into missing descriptions like any other
    // failure, so without this check a stopped run would go on to the text model.
    throwIfStopped();

    const RankedShots ranked =
        finalRankAndSelect(selection.candidates, descriptions, meeting, maxScreenshots);
    log(QStringLiteral("Stage-2 selection: %1 final shots").arg(ranked.shots.size()));

    const QSet<QUuid> finalIds = idsOf(ranked.shots);
    const QSet<QUuid> candidateIds = idsOf(selection.candidates);
    const QSet<QUuid> deduplicatedIds = idsOf(selection.deduplicated);
    // Each screenshot that is not final is sorted by the step that dropped it, so that it can
    // still appear among the extras. For example, 20 screenshots cut to 14, then 10, then 6 give 6
    // near duplicates, 4 stage-1 rejects and 4 stage-2 rejects.
    QList<AnnotatedShot> stage2Rejects;
    for (qsizetype i = 0; i < selection.candidates.size(); ++i) {
        const MeetingScreenshot& shot = selection.candidates[i];
        if (finalIds.contains(shot.id))
            continue;
        // These screenshots were described before the ranking dropped them, so they keep their
        // description. The other two groups never reached the vision model and get the timestamp
        // caption.
        const QString description = descriptions.value(i);
        stage2Rejects << AnnotatedShot{shot, description.isEmpty() ? fallbackCaption(shot) : description,
                                       Disposition::Skip};
    }
    QList<AnnotatedShot> stage1Rejects;
    for (const MeetingScreenshot& shot : selection.deduplicated) {
        if (!candidateIds.contains(shot.id))
            stage1Rejects << AnnotatedShot{shot, fallbackCaption(shot), Disposition::Skip};
    }
    QList<AnnotatedShot> nearDuplicates;
    for (const MeetingScreenshot& shot : screenshots) {
        if (!deduplicatedIds.contains(shot.id))
            nearDuplicates << AnnotatedShot{shot, fallbackCaption(shot) + QStringLiteral(" (similar frame)"),
                                            Disposition::Skip};
    }

    // A failure of the text phase ends the run through generate()'s handler.
    const TextPhaseResult text = co_await llmPhase(meeting, ranked.shots, ranked.descriptions);
    log(QStringLiteral("Qwen3-4B released"));
    // Checked once more after the last generation, so that a half-written article is not made into
    // a finished document.
    throwIfStopped();

    QList<AnnotatedShot> inlineShots;
    QList<AnnotatedShot> extraShots;
    // The same filter in the same order as in llmPhase(), so position k in this list is the
    // screenshot that the article's tag number k stands for.
    for (const AnnotatedShot& shot : text.shots)
        (shot.disposition == Disposition::Inline ? inlineShots : extraShots) << shot;
    // The text model's own rejects come first, followed by those of the earlier steps, going
    // backwards from the latest step to the first.
    extraShots << stage2Rejects << stage1Rejects << nearDuplicates;
    log(QStringLiteral("%1 inline / %2 extra / %3 ranked / %4 total")
            .arg(inlineShots.size())
            .arg(extraShots.size())
            .arg(ranked.shots.size())
            .arg(screenshots.size()));

    const QString document = buildDocument(text.article, inlineShots, extraShots);
    setProgress(1.0);
    setStatusMessage(QStringLiteral("Visual Walk ready"));
    log(QStringLiteral("✅ %1 chars, %2 inline / %3 extra")
            .arg(corvinta::text::graphemeCount(document))
            .arg(inlineShots.size())
            .arg(extraShots.size()));
    // Clears the flag as soon as the document is ready; generate() clears it again, which also
    // covers the runs that failed.
    setIsGenerating(false);
    co_return document;
}

} // namespace corvinta
