#include "OrblyAgentService.h"

#include "AssistantPrompts.h"
#include "Log.h"
#include "OwnerThread.h"
#include "PoolJob.h"
#include "RAGService.h"
#include "TextUtils.h"
#include "TimeLimit.h"

#include <QPointer>

namespace corvinta {

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

QCoro::Task<QStringList> fetchModel(std::shared_ptr<TextModelRuntime> runtime, QString id,
                                    TextModelRuntime::ProgressCallback progress, std::stop_token stop)
{
    QCoro::Task<void> fetch = runtime->fetch(id, progress, stop);
    co_await fetch;
    co_return QStringList{};
}

} // namespace

OrblyAgentService::OrblyAgentService(std::shared_ptr<TextModelRuntime> runtime, QString dataDir,
                                     Timings timings, UserCalendar calendar, QObject* parent)
    : QObject(parent), m_runtime(std::move(runtime)), m_dataDir(std::move(dataDir)), m_timings(timings),
      m_builder(std::move(calendar))
{
    m_workers.setObjectName(QStringLiteral("corvinta.assistant"));
    m_workers.setMaxThreadCount(4);
    m_slot.setIdleTimeout(m_timings.idleTimeout, [this] { unloadModel(); });
    m_slot.setOnHeldChanged([this] { Q_EMIT modelContainerChanged(); });
    loadSessions();
}

OrblyAgentService::~OrblyAgentService()
{
    m_shutdown.request_stop();
    m_workers.waitForDone();
}

void OrblyAgentService::stopEngineJobs()
{
    m_shutdown.request_stop();
}

void OrblyAgentService::waitForEngineJobs()
{
    m_workers.waitForDone();
}

// ---- observable setters ----

void OrblyAgentService::setIsLoadingModel(bool value)
{
    if (m_isLoadingModel == value)
        return;
    m_isLoadingModel = value;
    Q_EMIT isLoadingModelChanged();
}

void OrblyAgentService::setIsGenerating(bool value)
{
    if (m_isGenerating == value)
        return;
    m_isGenerating = value;
    Q_EMIT isGeneratingChanged();
}

void OrblyAgentService::setIsAnswering(bool value)
{
    if (m_isAnswering == value)
        return;
    m_isAnswering = value;
    Q_EMIT isAnsweringChanged();
}

void OrblyAgentService::endTurn(bool restartIdleTimer)
{
    setStreamingResponse(QString());
    setIsGenerating(false);
    setStreamingSessionId(QUuid());
    setIsAnswering(false);
    if (restartIdleTimer)
        resetIdleTimer();
}

void OrblyAgentService::setStreamingResponse(const QString& value)
{
    if (m_streamingResponse == value)
        return;
    m_streamingResponse = value;
    Q_EMIT streamingResponseChanged();
}

void OrblyAgentService::setStreamingSessionId(const QUuid& id)
{
    if (m_streamingSessionId == id)
        return;
    m_streamingSessionId = id;
    Q_EMIT streamingSessionIdChanged();
}

void OrblyAgentService::setModelLoadProgress(double value)
{
    if (m_modelLoadProgress == value)
        return;
    m_modelLoadProgress = value;
    Q_EMIT modelLoadProgressChanged();
}

void OrblyAgentService::setActiveSessionId(const QUuid& id)
{
    if (m_activeSessionId == id)
        return;
    m_activeSessionId = id;
    Q_EMIT activeSessionIdChanged();
    Q_EMIT conversationChanged();
}

// ---- context and suggestions ----

AssembledContext OrblyAgentService::buildContext(const QString& query, const QList<Meeting>& meetings,
                                                 RAGService* ragService) const
{
    return m_builder.buildContext(query, meetings, ragService, conversation());
}

QStringList OrblyAgentService::suggestedQuestions(const QList<Meeting>& meetings) const
{
    return m_builder.suggestedQuestions(meetings);
}

// ---- model lifecycle ----

GenerationParameters OrblyAgentService::allMeetingsParameters()
{
    GenerationParameters params;
    params.maxTokens = 1000;
    return params;
}

GenerationParameters OrblyAgentService::oneMeetingParameters()
{
    GenerationParameters params;
    params.maxTokens = 1200;
    return params;
}

GenerationParameters OrblyAgentService::withTokenLimit(GenerationParameters params) const
{
    if (m_timings.maxAnswerTokens)
        params.maxTokens = *m_timings.maxAnswerTokens;
    return params;
}

void OrblyAgentService::resetIdleTimer()
{
    m_slot.restartIdleCountdown();
}

void OrblyAgentService::unloadModel()
{
    // Only the service's hold goes: a generation still running keeps its own and the model is
    // freed (context, KV cache and weights) when that generation ends. Nothing else holds it.
    const std::weak_ptr<LoadedTextModel> released = m_slot.unload();
    logLine(u"OrblyAgent",
            released.expired()
                ? QStringLiteral("Model unloaded and memory returned")
                : QStringLiteral("Model unloaded; its memory returns when the running answer ends"));
}

ModelLoadSteps<LoadedTextModel> OrblyAgentService::loadSteps()
{
    const TextModelRuntime::ProgressCallback progress =
        onOwnerThread(this, [](OrblyAgentService& service, double fraction) {
            service.setModelLoadProgress(0.05 + 0.9 * fraction);
        });
    // The fetch fills the first half of the bar, the load (which then finds the files and reads
    // the weights) the rest.
    const TextModelRuntime::ProgressCallback fetchProgress = [progress](double fraction) {
        progress(0.5 * fraction);
    };
    const TextModelRuntime::ProgressCallback loadProgress = [progress](double fraction) {
        progress(0.5 + 0.5 * fraction);
    };
    const std::shared_ptr<TextModelRuntime> runtime = m_runtime;
    ModelLoadSteps<LoadedTextModel> steps;
    // The transfer first, bounded only by its stall limit: the time limit is for loading.
    steps.fetch = [runtime, id = modelId(), fetchProgress](bool, std::stop_token stop) {
        if (!runtime)
            throw std::runtime_error("No text-model runtime.");
        return fetchModel(runtime, id, fetchProgress, stop);
    };
    // The time limit races the load: when it expires first the load is asked to stop, and the
    // race ends only once it has. The service's shutdown stops it too.
    steps.read = [runtime, id = modelId(), loadProgress,
                  limitSeconds = double(m_timings.modelLoadTimeout.count()) /
                                 1000.0](QStringList, std::stop_token shutdown) {
        const auto load = [runtime, id, loadProgress](std::stop_token stop) {
            return runtime->load(id, loadProgress, stop);
        };
        return withTimeout<TimeoutError>(limitSeconds, load, shutdown);
    };
    // The runtime checks a file that does not load against the hub itself.
    steps.checksPresentFiles = false;
    steps.log = [](const QString& text) { logLine(u"OrblyAgent", text); };
    steps.onStage = [this](ModelLoadStage stage) {
        if (stage != ModelLoadStage::Fetching)
            return;
        setIsLoadingModel(true);
        setModelLoadProgress(0.05);
    };
    steps.onEnd = [this](const std::exception_ptr& failure) {
        if (!failure && m_slot.holds())
            setModelLoadProgress(1.0);
        setIsLoadingModel(false);
    };
    return steps;
}

QCoro::Task<std::shared_ptr<LoadedTextModel>> OrblyAgentService::loadModelIfNeeded()
{
    QPointer<OrblyAgentService> self(this);
    // Two askers that find no model share one load: the second waits for the first. Every
    // asker's hold of the model goes with the value it returns.
    std::shared_ptr<LoadedTextModel> model;
    std::exception_ptr failure;
    QCoro::Task<std::shared_ptr<LoadedTextModel>> loading =
        m_slot.acquire(loadSteps(), m_shutdown.get_token());
    try {
        model = co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::shared_ptr<LoadedTextModel>();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(model);
}

QCoro::Task<OrblyAgentService::GenerationOutcome>
OrblyAgentService::runGeneration(LoadedTextModel& model, QList<ChatMessage> messages,
                                 GenerationParameters params, std::function<void(const QString&)> onToken,
                                 bool clearCacheOnFailure, std::stop_token callerStop)
{
    const std::stop_token shutdown = m_shutdown.get_token();
    OrblyAgentService* service = this; // outlives the worker: the destructor waits for it
    // Every partial text is posted to this thread before the job's end is (PoolJob.h), so all
    // of them have been published before this coroutine goes on.
    QCoro::Task<GenerationOutcome> generation = runOnPool(
        [model = &model, messages, params, onToken, clearCacheOnFailure, shutdown, callerStop, service] {
            // The generation stops at the service's shutdown or at the caller's request.
            std::stop_source stop;
            const std::stop_callback onShutdown(shutdown, [&stop] { stop.request_stop(); });
            const std::stop_callback onCallerStop(callerStop, [&stop] { stop.request_stop(); });
            GenerationOutcome outcome;
            try {
                // Each text is posted to the main thread, never waited for: the model's
                // exclusive section must not depend on how busy the main thread is.
                model->generate(
                    messages, params,
                    [&](const QString& piece) {
                        outcome.raw += piece;
                        const QString soFar = text::cleanPartial(outcome.raw);
                        if (onToken) {
                            QMetaObject::invokeMethod(
                                service, [onToken, soFar] { onToken(soFar); }, Qt::QueuedConnection);
                        } else {
                            QMetaObject::invokeMethod(
                                service, [service, soFar] { service->setStreamingResponse(soFar); },
                                Qt::QueuedConnection);
                        }
                    },
                    stop.get_token());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            if (!outcome.error || clearCacheOnFailure)
                model->clearCache();
            return outcome;
        },
        &m_workers);
    co_return co_await generation;
}

QCoro::Task<> OrblyAgentService::send(QString query, QList<Meeting> meetings,
                                      std::shared_ptr<RAGService> ragService, std::stop_token stop)
{
    if (m_isAnswering) {
        logLine(u"OrblyAgent",
                QStringLiteral("A question is already being answered; the new one was not sent"));
        co_return;
    }
    setIsAnswering(true);
    QPointer<OrblyAgentService> self(this);
    const auto now = [this] { return m_builder.calendar().currentTime(); };
    // No idle countdown while a question is answered, from the moment it is asked: a slow
    // selection or load, or a long answer, would let it drop the model the answer is about to
    // use. It starts again when the turn ends.
    m_slot.stopIdleCountdown();

    if (indexOfSession(m_activeSessionId) < 0)
        createNewSession();
    appendToActive(OrblyMessage::make(Role::User, query, {}, now()));
    const QUuid askedIn = m_activeSessionId;
    // The conversation is copied here, on the main thread, before the work leaves it.
    const QList<OrblyMessage> conversationCopy = m_sessions[indexOfSession(askedIn)].messages;
    const QString history = MeetingContextBuilder::buildHistoryExcerpt(conversationCopy);

    // Awaited through named values (CONTRIBUTING.md, "Coroutines").
    // The job's copy of the index goes before its end is reported (PoolJob.h).
    QCoro::Task<AssembledContext> contextWork = runOnPool(
        [builder = m_builder, query, meetings, ragService, conversationCopy] {
            return builder.buildContext(query, meetings, ragService.get(), conversationCopy);
        },
        &m_workers);
    AssembledContext context = co_await contextWork;
    if (!self)
        co_return;
    if (stop.stop_requested()) {
        endTurn();
        co_return;
    }

    std::shared_ptr<LoadedTextModel> model = m_slot.held();
    if (!model) {
        std::exception_ptr loadError;
        try {
            QCoro::Task<std::shared_ptr<LoadedTextModel>> load = loadModelIfNeeded();
            model = co_await load;
        } catch (...) {
            loadError = std::current_exception();
        }
        if (!self)
            co_return;
        if (loadError && !stop.stop_requested()) {
            appendToSession(askedIn, OrblyMessage::make(Role::Assistant,
                                                        QStringLiteral("Couldn't load the AI model: ") +
                                                            describe(loadError),
                                                        {}, now()));
        }
        if (loadError) {
            endTurn(false);
            co_return;
        }
        if (stop.stop_requested()) {
            model.reset();
            endTurn();
            co_return;
        }
    }
    if (!model) {
        endTurn(false);
        co_return;
    }

    setStreamingSessionId(askedIn);
    setIsGenerating(true);
    setStreamingResponse(QString());
    const QList<ChatMessage> messages = prompts::buildAPIMessages(query, context.context, history);
    // This answer's own hold of the model: it borrows it to the generation and lets go of it
    // when the generation ends (an unload meanwhile then frees the model here).
    QCoro::Task<GenerationOutcome> generation =
        runGeneration(*model, messages, withTokenLimit(allMeetingsParameters()),
                      std::function<void(const QString&)>(), true, stop);
    GenerationOutcome outcome = co_await generation;
    model.reset();
    if (!self)
        co_return;

    const bool stopped = stop.stop_requested();
    std::optional<OrblyMessage> answer;
    if (outcome.error) {
        if (!stopped)
            answer = OrblyMessage::make(Role::Assistant,
                                        QStringLiteral("Something went wrong: ") + describe(outcome.error),
                                        {}, now());
    } else {
        QString content = text::cleanFinal(outcome.raw);
        if (content.isEmpty() && !stopped)
            content = QStringLiteral("I wasn't able to generate a response. Please try again.");
        // A stopped answer keeps what it had written, and nothing when it had written nothing.
        if (!content.isEmpty())
            answer = OrblyMessage::make(Role::Assistant, content, context.citations, now());
    }
    if (answer)
        appendToSession(askedIn, *answer);
    endTurn();
}

QCoro::Task<QString> OrblyAgentService::generateForMeeting(QString query, Meeting meeting,
                                                           std::function<void(const QString&)> onToken,
                                                           std::stop_token stop)
{
    QPointer<OrblyAgentService> self(this);
    std::shared_ptr<LoadedTextModel> model = m_slot.held();
    if (!model) {
        QCoro::Task<std::shared_ptr<LoadedTextModel>> load = loadModelIfNeeded();
        model = co_await load;
        if (!self)
            co_return QString();
    }
    if (!model)
        throw MeetingScopeError(MeetingScopeError::Kind::modelNotLoaded);
    resetIdleTimer();
    if (stop.stop_requested())
        co_return QString();

    const QString context = m_builder.buildMeetingContext(meeting);
    const QList<ChatMessage> messages = prompts::buildScopedMessages(query, context);
    // The one-meeting path publishes through its callback, never through streamingResponse.
    if (!onToken)
        onToken = [](const QString&) {};
    QCoro::Task<GenerationOutcome> generation =
        runGeneration(*model, messages, withTokenLimit(oneMeetingParameters()), onToken, false, stop);
    GenerationOutcome outcome = co_await generation;
    model.reset();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!self)
        co_return text::cleanFinal(outcome.raw);
    resetIdleTimer();
    co_return text::cleanFinal(outcome.raw);
}

} // namespace corvinta
