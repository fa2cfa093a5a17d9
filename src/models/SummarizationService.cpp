/*
 * Turns a meeting transcript into notes, a title and a brief summary with a local language model,
 * and manages that model's loading and release. A summarize call waits for its turn, gets a model
 * into m_slot through loadModel, takes it out and lends it to runPipeline, which writes notes
 * segment by segment and then the summary. Inference runs as pool jobs under time limits derived
 * from m_speed, while progress and status return through setters that signal changes. The stop
 * source m_shutdown reaches loads and generations alike; once stopped, summarize answers with
 * nothing.
 */
#include "SummarizationService.h"

#include "HubClient.h"
#include "Log.h"
#include "ModelPaths.h"
#include "NotesPrompts.h"
#include "OwnerThread.h"
#include "PoolJob.h"
#include "TextUtils.h"
#include "TimeLimit.h"

#include <QCoroFuture>
#include <QDate>
#include <QFuture>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

using corvinta::llm::ChatMessage;
using corvinta::llm::GenerationResult;
using corvinta::llm::GenerationSettings;
using corvinta::llm::LlamaModel;
using corvinta::llm::LlmError;
using corvinta::llm::StopReason;

namespace corvinta {

namespace {

void log(const QString& text)
{
    logLine(u"SummarizationService", text);
}

// Counted from the previous cut, terminator included, so short pieces stay with what follows. In
// "Yes. We agreed on the budget." the first full stop ends 4 characters and does not cut; the last
// ends 29 and does.
constexpr qsizetype kMinSentenceChars = 21;
constexpr int kSummaryTokens = 1500;
// Added once per generated chunk: from 0.1, about 587 chunks reach the cap of 0.98.
constexpr double kProgressStep = 0.0015;
// Keeps chunk steps below 1.0, which summarize sets itself when the run has ended.
constexpr double kProgressCap = 0.98;

// Must be lower case, because isTopicShift lowers the sentence before it looks for them.
const std::array<QString, 12> kTopicMarkers{
    QStringLiteral("next topic"),    QStringLiteral("moving on"),        QStringLiteral("let's talk about"),
    QStringLiteral("let's move to"), QStringLiteral("switching to"),     QStringLiteral("now let's discuss"),
    QStringLiteral("next item"),     QStringLiteral("next agenda item"), QStringLiteral("on to the next"),
    QStringLiteral("turning to"),    QStringLiteral("now regarding"),    QStringLiteral("alright, so"),
};

GenerationSettings settingsFor(int maxTokens, float temperature, float topP)
{
    GenerationSettings s;
    s.maxTokens = maxTokens;
    s.temperature = temperature;
    s.topP = topP;
    s.prefillBatch = 512;
    s.repetitionPenalty = std::nullopt;
    s.repetitionContextSize = 20;
    return s;
}

// The grapheme clusters of a text, as views into it.
QList<QStringView> clusters(const QString& text)
{
    return corvinta::text::graphemeClusters(text);
}

// Line breaks are control characters and do not count, so trimming leaves them in place. A space
// carrying a combining mark is a cluster of two units and does not count either.
bool isHorizontalSpace(QStringView cluster)
{
    if (cluster.size() != 1)
        return false;
    const QChar c = cluster.front();
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Joins the half-open range [from, to); an empty range gives an empty string.
QString joinClusters(const QList<QStringView>& parts, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i)
        text += parts[i];
    return text;
}

// A text with its length in characters.
struct Counted
{
    QString text;
    // In grapheme clusters, the unit of segmentChars and overlapChars; text.size() would give
    // UTF-16 units instead.
    qsizetype chars = 0;
};

// Trims by moving the bounds, so the length is to - from without a second count. A range of
// nothing but spaces gives empty text and 0.
Counted trimmedHorizontal(const QList<QStringView>& parts, qsizetype from, qsizetype to)
{
    while (from < to && isHorizontalSpace(parts[from]))
        ++from;
    while (to > from && isHorizontalSpace(parts[to - 1]))
        --to;
    return {joinClusters(parts, from, to), to - from};
}

// A marker counts anywhere in the sentence, not just at its start.
bool isTopicShift(const QString& sentence)
{
    const QString lower = sentence.toLower();
    return std::any_of(kTopicMarkers.cbegin(), kTopicMarkers.cend(),
                       [&](const QString& marker) { return lower.contains(marker); });
}

// The locale's medium date: its long form without the weekday and with abbreviated months.
QString mediumDate(const QDate& date, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The first branch removes a weekday with the comma and space after it, the second a trailing
    // weekday with those before it. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", and the next
    // replacement makes it "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,،]?\\s*|\\s*[,،]?\\s*d{4}"));
    format.replace(weekday, QString());
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

} // namespace

SummarizationService::SummarizationService(QObject* parent)
    : SummarizationService(corvinta::HubClient::defaultHost(), Timings{}, 0, {}, parent)
{
}

// Without a speed book the service makes its own, because the limit and recording calls use
// m_speed without a null check.
SummarizationService::SummarizationService(QUrl hubHost, Timings timings, int modelThreads,
                                           std::shared_ptr<corvinta::RunSpeedBook> speed, QObject* parent)
    : QObject(parent), m_hubHost(std::move(hubHost)), m_timings(timings), m_modelThreads(modelThreads),
      m_speed(speed ? std::move(speed) : std::make_shared<corvinta::RunSpeedBook>())
{
}

// Jobs may still be running on the pool; the stop request reaches them through the tokens they
// were given.
SummarizationService::~SummarizationService()
{
    m_shutdown.request_stop();
}

// A stop request cannot be withdrawn, so summarize calls made after it return at once. Repeated
// calls are harmless and log nothing more.
void SummarizationService::stopEngineJobs()
{
    if (!m_shutdown.stop_requested())
        log(QStringLiteral("Stopping every model load and generation"));
    m_shutdown.request_stop();
}

// --- Observable fields ---------------------------------------------------------------------

#define CORVINTA_SETTER(name, member, type, signal)                                                          \
    void SummarizationService::name(type value)                                                              \
    {                                                                                                        \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        Q_EMIT signal();                                                                                     \
    }
// The setters assign before they signal, so a slot reads the new value, and an equal value signals
// nothing. Once progress sits at its cap, further chunks therefore cause no more signals.
CORVINTA_SETTER(setIsSummarizing, m_isSummarizing, bool, isSummarizingChanged)
CORVINTA_SETTER(setProgress, m_progress, double, progressChanged)
CORVINTA_SETTER(setStatusMessage, m_statusMessage, const QString&, statusMessageChanged)
CORVINTA_SETTER(setChunkProgress, m_chunkProgress, const QString&, chunkProgressChanged)
CORVINTA_SETTER(setModelId, m_modelId, const QString&, modelIdChanged)
CORVINTA_SETTER(setIsLoadingModel, m_isLoadingModel, bool, isLoadingModelChanged)
CORVINTA_SETTER(setModelLoadProgress, m_modelLoadProgress, double, modelLoadProgressChanged)
#undef CORVINTA_SETTER

// --- Text rules ----------------------------------------------------------------------------

QStringList SummarizationService::segmentTranscript(const QString& transcript)
{
    // Cuts the text into sentences, then packs these into segments up to segmentChars, starting a
    // new one early at a topic shift. A transcript that fits is returned untouched, spaces
    // included.
    const QList<QStringView> parts = clusters(transcript);
    if (parts.size() <= segmentChars)
        return {transcript};

    QList<Counted> sentences;
    qsizetype start = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView c = parts[i];
        const bool terminator = c == u"." || c == u"!" || c == u"?";
        // After a cut the count starts again, so in "..." the first dot may end the sentence while
        // the other two open the next one.
        if (terminator && i + 1 - start >= kMinSentenceChars) {
            sentences << trimmedHorizontal(parts, start, i + 1);
            start = i + 1;
        }
    }
    // Text after the last cut has no closing mark or is too short for a cut; it is kept unless it
    // is only spaces and tabs.
    if (start < parts.size()) {
        Counted rest = trimmedHorizontal(parts, start, parts.size());
        if (rest.chars > 0)
            sentences << rest;
    }

    QStringList segments;
    Counted current;
    for (const Counted& sentence : sentences) {
        const bool shift = isTopicShift(sentence.text);
        // " " never joins the cluster before it, but may join what follows (a combining mark).
        const QString spaced = QStringLiteral(" ") + sentence.text;
        const qsizetype spacedChars = corvinta::text::graphemeCount(spaced);
        // The first sentence is taken whatever its length. Sentences are not split, so one longer
        // than segmentChars makes an oversized segment.
        if (current.text.isEmpty()) {
            current = sentence;
        } else if (!shift && current.chars + spacedChars <= segmentChars) {
            current.text += spaced;
            current.chars += spacedChars;
        } else {
            // Reached when the sentence opens a new topic or no longer fits: the segment is closed
            // and its end is repeated at the start of the next for context.
            segments << current.text;
            const QList<QStringView> closed = clusters(current.text);
            // A closed segment shorter than overlapChars is repeated whole; without the minimum
            // the start index below would be negative.
            const qsizetype keep = std::min<qsizetype>(overlapChars, closed.size());
            // The overlap is cut by count and may begin inside a word. The new text is built in
            // full before the assignment, which matters because closed holds views into
            // current.text.
            current.text = joinClusters(closed, closed.size() - keep, closed.size()) + spaced;
            current.chars = keep + spacedChars;
        }
    }
    const QList<QStringView> last = clusters(current.text);
    if (trimmedHorizontal(last, 0, last.size()).chars > 0)
        segments << current.text;
    // A long transcript of nothing but spaces yields no sentence. Returning it whole keeps the
    // list from being empty, so runPipeline has at least one segment.
    if (segments.isEmpty())
        segments << transcript;
    return segments;
}

QString SummarizationService::cleanOutput(const QString& output)
{
    return corvinta::text::cleanFinal(output);
}

QString SummarizationService::extractTitle(const QString& notes)
{
    // Splits at every kind of line break; "\r\n" gives an extra empty line, which the heading test
    // skips.
    static const QRegularExpression lineBreak(
        QStringLiteral("\\r|\\n|\\x{000B}|\\x{000C}|\\x{0085}|\\x{2028}|\\x{2029}"));
    const QStringList lines = notes.split(lineBreak);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Only a first-level heading qualifies: "## Budget" has a second '#' where the space must
        // be.
        if (!line.startsWith(QStringLiteral("# ")))
            continue;
        const QString title = line.mid(2).trimmed();
        // Headings such as "# Segment 2" name a part of the transcript, not the meeting, so the
        // search goes on to the next heading.
        if (!title.isEmpty() && !title.toLower().startsWith(QStringLiteral("segment "))) {
            log(QStringLiteral("extractTitle: '") + title + u'\'');
            return title;
        }
    }
    // With no usable heading the title is built from today's date, so callers get a non-empty
    // title.
    const QString title = QStringLiteral("Meeting ") + mediumDate(QDate::currentDate(), QLocale());
    log(QStringLiteral("extractTitle fallback: '") + title + u'\'');
    return title;
}

QString SummarizationService::describeError(std::exception_ptr error)
{
    return describeModelFailure(error);
}

// --- Loading -------------------------------------------------------------------------------

QCoro::Task<void> SummarizationService::loadModel(std::optional<QString> id)
{
    const QString repoId = id.value_or(m_modelId);
    // Set before the load starts, because warmUp files its speed measurement under m_modelId.
    setModelId(repoId);
    // One load at a time: a second asker (a regeneration beside the start-up load) waits for
    // the first and shares its outcome. A held model is handed out at once.
    QCoro::Task<Container> loading = m_slot.acquire(loadSteps(repoId), m_shutdown.get_token());
    // The model returned here is dropped; callers reach it through m_slot. A failed load throws
    // from this line.
    co_await loading;
}

// Builds the callbacks that loadModel hands to m_slot: fetch yields the file list that read opens,
// and prepare tries out the model that read returns. The lambdas own copies of the id and
// settings, as they run after this method has returned.
ModelLoadSteps<LlamaModel> SummarizationService::loadSteps(const QString& repoId)
{
    ModelLoadSteps<LlamaModel> steps;
    // The transfer has no time limit while it makes progress (a stall fails it); the limit
    // bounds reading the weights.
    steps.fetch = [this, repoId](bool checkPresentFiles, std::stop_token) {
        // The token passed in is not needed: fetchModelFile takes its own from m_shutdown.
        return fetchModelFile(repoId, checkPresentFiles);
    };
    steps.read = [threads = m_modelThreads, seconds = m_timings.loadSeconds](QStringList files,
                                                                             std::stop_token shutdown) {
        // Takes the single path that fetchModelFile returns; value(0) gives an empty string for an
        // empty list instead of reading out of range.
        const auto read = [path = files.value(0), threads](std::stop_token stop) {
            return loadModelFile(path, threads, stop);
        };
        return corvinta::withTimeout<TimeoutError>(seconds, read, shutdown);
    };
    steps.prepare = [this](LlamaModel& model, std::stop_token shutdown) {
        // Captures the model's address, not a copy, so the model has to outlive the warm-up job.
        const auto warm = [this, model = &model](std::stop_token stop) { return warmUp(*model, stop); };
        return corvinta::withTimeout<TimeoutError>(m_timings.warmUpSeconds, warm, shutdown);
    };
    // A timeout says that the computer was slow, not that the file is bad; every other failure
    // counts as possible damage.
    steps.mayBeDamaged = [](const std::exception_ptr& failure) { return !failureIs<TimeoutError>(failure); };
    steps.log = log;
    // The load bar starts at 0.05, the transfer moves it up to 0.75, the warm-up begins at 0.8 and
    // a successful end sets 1.0.
    steps.onStage = [this, repoId](ModelLoadStage stage) {
        if (stage == ModelLoadStage::Fetching) {
            setIsLoadingModel(true);
            setModelLoadProgress(0.05);
            setStatusMessage(corvinta::ModelPaths::isDownloaded(repoId)
                                 ? QStringLiteral("Loading AI model…")
                                 : QStringLiteral("Downloading AI model…"));
        } else if (stage == ModelLoadStage::Preparing) {
            setModelLoadProgress(0.8);
            setStatusMessage(QStringLiteral("Verifying model…"));
        }
    };
    // A null failure means success. After a failure the progress stays where it stopped.
    steps.onEnd = [this, repoId](const std::exception_ptr& failure) {
        if (failure) {
            setStatusMessage(QStringLiteral("Failed to load LLM"));
            log(QStringLiteral("❌ Load failed: ") + describeError(failure));
        } else {
            setModelLoadProgress(1.0);
            setStatusMessage(QStringLiteral("LLM ready"));
            log(QStringLiteral("✅ Ready: ") + repoId);
        }
        // Cleared last, so a listener to this flag already finds the final progress and status
        // text.
        setIsLoadingModel(false);
    };
    return steps;
}

void SummarizationService::onLoadProgress(double fraction)
{
    // Maps the transfer's 0 to 1 onto 0.05 to 0.75: half done shows as 0.4.
    setModelLoadProgress(fraction * 0.7 + 0.05);
    // Truncated, not rounded, so 0.999 still reads 99%. At 1.0 the message is left alone for the
    // next stage to replace.
    if (fraction < 1.0)
        setStatusMessage(QStringLiteral("Downloading… %1%").arg(qint64(std::trunc(fraction * 100.0))));
}

QCoro::Task<QStringList> SummarizationService::fetchModelFile(QString repoId, bool checkPresentFiles)
{
    // The id selects the destination folder through modelDir, so a bad one is refused before any
    // transfer starts.
    if (!corvinta::ModelPaths::isSafeRepoId(repoId))
        throw LlmError(QStringLiteral("Invalid model id \"%1\"").arg(repoId));
    // Lives in the coroutine's frame and so stays valid while the download is awaited.
    corvinta::HubClient hub(m_hubHost, m_fetchTimings);
    const corvinta::HubClient::ProgressCallback progress = corvinta::onOwnerThread(
        this, [](SummarizationService& service, double fraction) { service.onLoadProgress(fraction); });
    // No time limit: the transfer runs until it ends, stalls or the service is stopped.
    const std::stop_token shutdown = m_shutdown.get_token();
    const QStringList files =
        co_await hub.download(repoId, QStringLiteral("main"), kModelFilePatterns,
                              corvinta::ModelPaths::modelDir(repoId), progress, shutdown,
                              checkPresentFiles ? corvinta::HubClient::PresentFiles::Check
                                                : corvinta::HubClient::PresentFiles::Trust);
    // The patterns may match several files; the first path ending in ".gguf" is the one that gets
    // loaded.
    const auto gguf =
        std::find_if(files.cbegin(), files.cend(), [](const QString& f) { return f.endsWith(u".gguf"); });
    if (gguf == files.cend())
        throw LlmError(QStringLiteral("No model file in %1").arg(repoId));
    co_return QStringList{*gguf};
}

// Called from a lambda that holds no service pointer, so it has to stay static. The pool job owns
// its path and options.
QCoro::Task<SummarizationService::Container> SummarizationService::loadModelFile(QString path, int threads,
                                                                                 std::stop_token stop)
{
    corvinta::llm::LoadOptions options;
    options.threads = threads;
    return corvinta::runOnPool([path, options, stop] { return LlamaModel::load(path, options, stop); });
}

// Generates one token from a tiny prompt, which proves that the model can run and gives a first
// speed measurement. The job holds its own reference to the speed book and a copy of the id, so it
// does not touch the service from the pool thread.
QCoro::Task<void> SummarizationService::warmUp(LlamaModel& model, std::stop_token stop)
{
    return corvinta::runOnPool([model = &model, stop, speed = m_speed, id = m_modelId] {
        const corvinta::llm::Prompt prompt =
            model->chatPrompt(NotesPrompts::noThinkMessages(QStringLiteral("hi")));
        const GenerationResult run = model->generate(prompt, settingsFor(1, 0.0f, 1.0f), {}, stop);
        // A cancelled warm-up is left out of the speed book.
        if (run.stopReason != StopReason::Cancelled)
            speed->recordWarmUp(id, run.measurement());
    });
}

void SummarizationService::unloadModel()
{
    // The cache is released first, since another holder may keep the model itself alive after the
    // unload.
    if (m_slot.holds())
        m_slot.held()->releaseCache();
    // The weak pointer shows whether someone still holds the model. A running summary has taken
    // its model out of the slot, hence the separate look at m_isSummarizing below.
    const std::weak_ptr<LlamaModel> released = m_slot.unload();
    setStatusMessage(QString());
    setChunkProgress(QString());
    // The service is the model's only holder between runs: its weights are unmapped here. A
    // running summary holds its own model and frees it when it ends.
    if (!released.expired())
        log(QStringLiteral("Model unloaded; its memory returns when its last user ends"));
    else if (m_isSummarizing)
        log(QStringLiteral("Model unloaded; the running summary frees its model when it ends"));
    else
        log(QStringLiteral("Model unloaded and memory returned"));
}

// --- Generation ----------------------------------------------------------------------------

void SummarizationService::stepProgress()
{
    setProgress(std::min(m_progress + kProgressStep, kProgressCap));
}

// Runs one prompt as a pool job and returns the raw text. The job borrows the model by address, so
// the caller must keep it alive until the job ends; in a summary the container held by summarize
// does that.
QCoro::Task<QString> SummarizationService::runInference(LlamaModel& model, QString prompt, int maxTokens,
                                                        float temperature, std::stop_token stop)
{
    QPointer<SummarizationService> self(this);
    // Each chunk posts its progress step without waiting for the main thread.
    auto onChunk = [self](const QString&) {
        // onChunk is called from the pool job; the queued call moves the step to the service's own
        // thread, so m_progress is not written from the pool. The service may be gone by the time
        // it runs, hence the second check.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->stepProgress();
            },
            Qt::QueuedConnection);
    };
    const GenerationSettings settings = settingsFor(maxTokens, temperature, 0.9f);
    QCoro::Task<QString> generation = corvinta::runOnPool(
        [model = &model, prompt, settings, onChunk, stop, speed = m_speed, id = m_modelId] {
            const corvinta::llm::Prompt input = model->chatPrompt(NotesPrompts::noThinkMessages(prompt));
            const GenerationResult run = model->generate(input, settings, onChunk, stop);
            // Unlike in warmUp, cancelled runs are recorded too.
            speed->recordRun(id, run.measurement());
            if (run.stopReason == StopReason::Cancelled)
                log(QStringLiteral("Generation stopped after %1 of %2 tokens")
                        .arg(run.generatedTokens)
                        .arg(settings.maxTokens));
            // A cancelled run returns the text generated so far rather than throwing.
            return run.text;
        });
    co_return co_await generation;
}

// Works out the seconds allowed for one generation from the model's recorded speed, the prompt's
// length and the most tokens it may write.
double SummarizationService::generationLimit(const LlamaModel& model, const QString& prompt, int maxTokens,
                                             const QString& what)
{
    int promptTokens = 0;
    try {
        // Wraps the prompt exactly as runInference does, so that the chat template's own tokens
        // are counted too.
        promptTokens = int(model.tokenize(model.chatPrompt(NotesPrompts::noThinkMessages(prompt))).size());
    } catch (const std::exception&) {
        promptTokens = int(prompt.size()); // at most one token per character
    }
    const corvinta::ScaledLimit limit =
        m_speed->limit(m_modelId, m_timings.segmentSeconds, promptTokens, maxTokens);
    log(QStringLiteral("Time limit for ") + what + QStringLiteral(": ") + limit.describe());
    return limit.seconds;
}

QCoro::Task<QString> SummarizationService::notesForSegment(LlamaModel& model, QString segment, bool isFirst,
                                                           int index, int total, std::stop_token stop)
{
    const QString output = co_await runInference(
        model, NotesPrompts::notesPrompt(segment, isFirst, index, total), notesTokens, 0.2f, stop);
    const QString cleaned = cleanOutput(output);
    // Empty output becomes a fixed text and does not count as a failure in runPipeline, which
    // counts exceptions alone.
    co_return cleaned.isEmpty() ? NotesPrompts::noNotesText() : cleaned;
}

// Empty output stays empty here: a result may have notes without a brief summary.
QCoro::Task<QString> SummarizationService::briefSummaryFromNotes(LlamaModel& model, QString notes,
                                                                 std::stop_token stop)
{
    const QString output =
        co_await runInference(model, NotesPrompts::briefSummaryPrompt(notes), kSummaryTokens, 0.15f, stop);
    co_return cleanOutput(output);
}

// Borrows the model for the whole run. Empty notes in the result mean that every segment failed or
// the service was stopped; summarize turns that into no answer.
QCoro::Task<SummarizationService::SummaryResult> SummarizationService::runPipeline(LlamaModel& model,
                                                                                   QString transcript)
{
    const QStringList segments = segmentTranscript(transcript);
    const int n = int(segments.size());
    log(QStringLiteral("%1 segment(s) for %2 chars").arg(n).arg(corvinta::text::graphemeCount(transcript)));

    QStringList writeUps;
    int failures = 0;
    const std::stop_token shutdown = m_shutdown.get_token();
    for (int k = 0; k < n && !shutdown.stop_requested(); ++k) {
        setStatusMessage(QStringLiteral("Taking notes %1 of %2…").arg(k + 1).arg(n));
        setChunkProgress(QStringLiteral("%1 / %2").arg(k + 1).arg(n));
        // Segments share the range from 0.1 to 0.9: the third of four starts at 2 / 4 * 0.8 + 0.1
        // = 0.5, and chunk steps add to that.
        setProgress(double(k) / double(n) * 0.8 + 0.1);
        const QString segment = segments[k];
        QString writeUp;
        try {
            // index k counts from 0, and k == 0 marks the segment that opens the notes.
            const auto write = [this, model = &model, segment, k, n](std::stop_token stop) {
                return notesForSegment(*model, segment, k == 0, k, n, stop);
            };
            const double limit =
                generationLimit(model, NotesPrompts::notesPrompt(segment, k == 0, k, n), notesTokens,
                                QStringLiteral("segment %1/%2").arg(k + 1).arg(n));
            writeUp = co_await corvinta::withTimeout<TimeoutError>(limit, write, shutdown);
        } catch (...) {
            log(QStringLiteral("⚠️ Segment %1 failed (").arg(k + 1) +
                describeError(std::current_exception()) + QStringLiteral("), preserving raw transcript"));
            // One failed or timed-out segment does not end the run: its raw text takes the place
            // of its notes, so that part of the meeting is not lost.
            writeUp = NotesPrompts::failedSegmentText(segment, k, n);
            ++failures;
        }
        writeUps << writeUp;
        log(QStringLiteral("Segment %1/%2 done (%3 chars)")
                .arg(k + 1)
                .arg(n)
                .arg(corvinta::text::graphemeCount(writeUp)));
        // Also reached after a failure, so the next segment starts with the cache released.
        model.releaseCache();
    }

    SummaryResult result;
    // A stop also surfaces as a failed segment above, so it is tested before the failures are
    // counted. Notes already written are discarded.
    if (shutdown.stop_requested()) {
        log(QStringLiteral("Notes stopped: the service was asked to stop"));
        model.releaseCache();
        co_return result;
    }
    if (failures == n) {
        // No segment has notes: the raw transcript is no set of notes, and no summary is made.
        log(QStringLiteral("⚠️ Every segment failed; no notes"));
        model.releaseCache();
        co_return result;
    }
    result.notes = writeUps.join(NotesPrompts::segmentSeparator());
    // The title comes from the joined notes, so it does not depend on the summary succeeding.
    result.title = extractTitle(result.notes);
    setStatusMessage(QStringLiteral("Generating summary…"));
    const QString notes = result.notes;
    try {
        const auto summarise = [this, model = &model, notes](std::stop_token stop) {
            return briefSummaryFromNotes(*model, notes, stop);
        };
        const double limit = generationLimit(model, NotesPrompts::briefSummaryPrompt(notes), kSummaryTokens,
                                             QStringLiteral("the summary"));
        result.briefSummary = co_await corvinta::withTimeout<TimeoutError>(limit, summarise, shutdown);
    } catch (...) {
        log(QStringLiteral("⚠️ Brief summary failed: ") + describeError(std::current_exception()));
        // A failed summary costs only itself; notes and title are still returned.
        result.briefSummary.clear();
    }
    model.releaseCache();
    // The catch above swallows a stop as well, so it is checked again here; the finished notes are
    // then dropped.
    if (shutdown.stop_requested()) {
        log(QStringLiteral("Notes stopped: the service was asked to stop"));
        co_return SummaryResult{};
    }
    co_return result;
}

QCoro::Task<std::optional<SummarizationService::SummaryResult>>
SummarizationService::summarize(QString transcript)
{
    // Returns nothing for a blank transcript, a stopped service, a failed load or a run without
    // notes; errors from the load are not passed on.
    const QString trimmed = transcript.trimmed();
    if (trimmed.isEmpty() || m_shutdown.stop_requested())
        co_return std::nullopt;
    // The service can be destroyed while this coroutine is suspended, so self is tested after each
    // wait before a member is used.
    QPointer<SummarizationService> self(this);

    // One run at a time: a second asker (a regeneration during processing) waits for the
    // running one, which hands its model over instead of releasing it, so no second model is
    // loaded beside it.
    while (const std::shared_ptr<QPromise<void>> running = m_runEnded) {
        QFuture<void> ended = running->future();
        // Read at the end of the running summary, which keeps the model for the next run only if
        // someone is waiting.
        ++m_runsWaiting;
        co_await ended;
        if (!self)
            co_return std::nullopt;
        // Several waiters may wake at the same end. The first to go on claims the turn, and the
        // others find m_runEnded set again and wait once more.
        --m_runsWaiting;
    }
    // The stop may have come during the wait.
    if (m_shutdown.stop_requested())
        co_return std::nullopt;
    const auto runEnded = std::make_shared<QPromise<void>>();
    runEnded->start();
    // Nothing is awaited between leaving the loop and this line, so two askers on the service's
    // thread cannot both claim the turn.
    m_runEnded = runEnded;
    // Ends this run's turn however the run ends, waking the next asker.
    const auto endTurn = [this, runEnded] {
        // Cleared before finish() wakes the waiters, so that an asker who resumes finds the turn
        // free.
        if (m_runEnded == runEnded)
            m_runEnded.reset();
        runEnded->finish();
    };

    // A load this call joined may be released by its first asker before this call takes the
    // model: then it loads once more.
    for (int attempt = 0; attempt < 2 && !m_slot.holds(); ++attempt) {
        bool loaded = true;
        QCoro::Task<void> loading = loadModel();
        try {
            co_await std::move(loading);
        } catch (...) {
            loaded = false;
        }
        if (!self)
            co_return std::nullopt;
        // A failed load is not tried again; the second attempt is for a load that succeeded but
        // whose model was gone from the slot.
        if (!loaded) {
            endTurn();
            co_return std::nullopt;
        }
    }
    if (!m_slot.holds()) {
        endTurn();
        co_return std::nullopt;
    }

    setIsSummarizing(true);
    setChunkProgress(QString());
    setProgress(0.05);
    // This run is the model's only holder until it ends: the pipeline and its jobs borrow it.
    Container container = m_slot.take();

    const SummaryResult result = co_await runPipeline(*container, trimmed);
    // The model is held by this coroutine, not by the service, so it is freed on this return as
    // well.
    if (!self)
        co_return std::nullopt;

    setIsSummarizing(false);
    setChunkProgress(QString());
    setProgress(1.0);
    setStatusMessage(result.notes.isEmpty() ? QStringLiteral("Notes failed")
                                            : QStringLiteral("Notes complete"));
    std::optional<SummaryResult> answer;
    if (!result.notes.isEmpty())
        answer = result;
    log(QStringLiteral("✅ title='") + result.title + u'\'');
    container->releaseCache();
    // Handing over needs a waiting run, no stop and an empty slot; a loadModel call during the run
    // may have filled the slot, and then this model is released.
    if (m_runsWaiting > 0 && !m_shutdown.stop_requested() && !m_slot.holds()) {
        // The next run takes it over; it is released at the end of the last one.
        m_slot.hold(std::move(container));
        log(QStringLiteral("Model handed to the next run"));
    } else {
        // Frees this run's hold before the turn ends, so the next run does not load a second model
        // beside it.
        container.reset();
        log(QStringLiteral("Model weights released"));
    }
    // Comes after the hand-over, so the next run finds the model in the slot and skips loading.
    endTurn();
    co_return answer;
}

} // namespace corvinta
