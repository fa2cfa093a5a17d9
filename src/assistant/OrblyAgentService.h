#pragma once
// The assistant: its saved chat sessions, the meeting selection for a question, the local text
// model it loads on demand and releases after a quiet spell, and the streamed, cited answers.
//
//   OrblyAgentService orbly(runtime, dataFolder.root());
//   co_await orbly.send(u"What did we decide last week?"_qs, meetings, rag);    // all meetings
//   QString answer = co_await orbly.generateForMeeting(question, meeting, [](const QString& soFar) {});
//
// Threads: a main-thread object. Every observable property and every session change happens on
// the main thread; the sessions file is written there, whole, after each change. Meeting
// selection, model loading and generation run on the service's worker pool
// ("corvinta.assistant"); partial answers come back to the main thread in chunk order.
// send() and generateForMeeting() must be called (and awaited) on the main thread.
//
// Ownership: the service holds the loaded model through a shared pointer and every answer holds
// its own copy, so the idle unload drops only the service's hold and a running generation keeps
// the model until it ends. Loads, generations and their pool jobs borrow it or let go of it
// before they report. The destructor cancels running loads and generations and waits for the
// workers to stop.
#include "ChatRecords.h"
#include "MeetingContextBuilder.h"
#include "ModelCatalogue.h"
#include "ModelSlot.h"
#include "TextModelRuntime.h"
#include "UserCalendar.h"

#include <Meeting.h>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace corvinta {

class RAGService;

// The assistant's timings, and how long its answers may grow; tests shorten them.
struct OrblyTimings
{
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(120)}; // model released after this quiet spell
    std::chrono::milliseconds modelLoadTimeout{std::chrono::seconds(600)};
    // Tokens an answer may run to; none: each path's own limit (allMeetingsParameters(),
    // oneMeetingParameters()).
    std::optional<int> maxAnswerTokens{};
};

class OrblyAgentService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY isLoadingModelChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(bool isAnswering READ isAnswering NOTIFY isAnsweringChanged)
    Q_PROPERTY(QString streamingResponse READ streamingResponse NOTIFY streamingResponseChanged)
    Q_PROPERTY(QUuid streamingSessionId READ streamingSessionId NOTIFY streamingSessionIdChanged)
    Q_PROPERTY(double modelLoadProgress READ modelLoadProgress NOTIFY modelLoadProgressChanged)
    Q_PROPERTY(QList<ConversationSession> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(QUuid activeSessionId READ activeSessionId NOTIFY activeSessionIdChanged)
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY modelContainerChanged)
    Q_PROPERTY(QList<OrblyMessage> conversation READ conversation NOTIFY conversationChanged)

public:
    using Role = OrblyMessage::Role;

    // The GGUF repository of the text model; its files live in ModelPaths::modelDir(id).
    static inline const QString kModelId = ModelCatalogue::textRepoId();
    static constexpr int kMaxSessions = 30;

    using Timings = OrblyTimings;

    // The error of the model-load time limit.
    class TimeoutError : public std::runtime_error
    {
    public:
        TimeoutError() : std::runtime_error("Operation timed out.") {}
    };
    // The one-meeting path found no model after loading without an error.
    class MeetingScopeError : public std::runtime_error
    {
    public:
        enum class Kind { modelNotLoaded };
        explicit MeetingScopeError(Kind kind = Kind::modelNotLoaded)
            : std::runtime_error("AI model is not loaded."), m_kind(kind)
        {
        }
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    // runtime: loads the text model (the llama.cpp runtime in the application).
    // dataDir: the folder of "orbly_sessions.json" (the application data folder).
    // The sessions file is read here.
    OrblyAgentService(std::shared_ptr<TextModelRuntime> runtime, QString dataDir, Timings timings = {},
                      UserCalendar calendar = UserCalendar::system(), QObject* parent = nullptr);
    ~OrblyAgentService() override;

    bool isLoadingModel() const { return m_isLoadingModel; }
    bool isGenerating() const { return m_isGenerating; }
    // An all-meetings question is on its way (from send() to the end of its turn).
    bool isAnswering() const { return m_isAnswering; }
    QString streamingResponse() const { return m_streamingResponse; }
    // The session whose answer is being generated; null while none is.
    QUuid streamingSessionId() const { return m_streamingSessionId; }
    double modelLoadProgress() const { return m_modelLoadProgress; }
    QList<ConversationSession> sessions() const { return m_sessions; }
    // Null when no session is active.
    QUuid activeSessionId() const { return m_activeSessionId; }
    bool isModelLoaded() const { return m_slot.holds(); }
    std::shared_ptr<LoadedTextModel> modelContainer() const { return m_slot.held(); }
    // The messages of the active session; empty when none is active.
    QList<OrblyMessage> conversation() const;
    QString modelId() const { return kModelId; }
    const Timings& timings() const { return m_timings; }

    Q_INVOKABLE void createNewSession();
    Q_INVOKABLE void loadSession(const QUuid& id);
    Q_INVOKABLE void deleteSession(const QUuid& id);

    // The all-meetings chat. query: trimmed, not empty. The worker that searches the index
    // holds ragService (may be null) until its search is done, so the index outlives the search
    // whoever lets go of it first. Never throws: failures end as assistant messages in the session.
    // Refused (returns at once, adds nothing) while isAnswering. A stop requested on `stop` ends
    // the turn early (see the top of this file).
    QCoro::Task<> send(QString query, QList<Meeting> meetings, std::shared_ptr<RAGService> ragService,
                       std::stop_token stop = {});

    // The one-meeting chat: onToken runs on the main thread with the cleaned answer so far, in
    // chunk order; the generation never waits for it. Returns the cleaned, trimmed answer;
    // throws the load error, MeetingScopeError or the generation error. Writes no session.
    // A stop requested on `stop` ends the generation soon after (a load shared with other
    // requests runs on); the answer so far is returned.
    QCoro::Task<QString> generateForMeeting(QString query, Meeting meeting,
                                            std::function<void(const QString&)> onToken,
                                            std::stop_token stop = {});

    // Asks every running and later load and generation to stop at its next step (for the quit:
    // the process must not wait for an answer). The destructor does the same and waits.
    void stopEngineJobs();
    // Blocks until the assistant's workers have ended (after stopEngineJobs(), within moments).
    void waitForEngineJobs();

    // Loads the model unless it is held; throws the runtime's error or TimeoutError.
    QCoro::Task<std::shared_ptr<LoadedTextModel>> loadModelIfNeeded();
    void unloadModel();

    // The meetings and text for a question, with the active conversation copied here (call it
    // on the main thread; it blocks on the retrieval search).
    AssembledContext buildContext(const QString& query, const QList<Meeting>& meetings,
                                  RAGService* ragService) const;
    QStringList suggestedQuestions(const QList<Meeting>& meetings) const;
    const MeetingContextBuilder& contextBuilder() const { return m_builder; }

    // The path of the sessions file; creates its folder.
    QString sessionsFileURL() const;

    static GenerationParameters allMeetingsParameters();
    static GenerationParameters oneMeetingParameters();

Q_SIGNALS:
    void isLoadingModelChanged();
    void isGeneratingChanged();
    void isAnsweringChanged();
    void streamingResponseChanged();
    void streamingSessionIdChanged();
    void modelLoadProgressChanged();
    void sessionsChanged();
    void activeSessionIdChanged();
    void modelContainerChanged();
    void conversationChanged();

private:
    GenerationParameters withTokenLimit(GenerationParameters params) const;
    // The steps of one load of the model, reporting on this service.
    ModelLoadSteps<LoadedTextModel> loadSteps();
    struct GenerationOutcome
    {
        QString raw;
        std::exception_ptr error;
    };

    void loadSessions();
    void persistSessions();
    void moveUnreadableFileAside(const QString& path);
    void appendToActive(const OrblyMessage& message);
    // Appends to the session with this id, moves it to the front and writes the file; the
    // active session is not changed. False when no session has the id.
    bool appendToSession(const QUuid& sessionId, const OrblyMessage& message);
    qsizetype indexOfSession(const QUuid& id) const;
    void resetIdleTimer();

    // Borrows the model: the answer that awaits it holds its own copy while it runs.
    QCoro::Task<GenerationOutcome> runGeneration(LoadedTextModel& model, QList<ChatMessage> messages,
                                                 GenerationParameters params,
                                                 std::function<void(const QString&)> onToken,
                                                 bool clearCacheOnFailure, std::stop_token callerStop);

    void setIsLoadingModel(bool value);
    void setIsGenerating(bool value);
    void setIsAnswering(bool value);
    // The end of an all-meetings turn, however it ended; the idle countdown starts again unless
    // no model came.
    void endTurn(bool restartIdleTimer = true);
    void setStreamingResponse(const QString& value);
    void setStreamingSessionId(const QUuid& id);
    void setModelLoadProgress(double value);
    void setActiveSessionId(const QUuid& id);

    std::shared_ptr<TextModelRuntime> m_runtime;
    const QString m_dataDir;
    const Timings m_timings;
    MeetingContextBuilder m_builder;

    bool m_isLoadingModel = false;
    bool m_isGenerating = false;
    bool m_isAnswering = false;
    QString m_streamingResponse;
    QUuid m_streamingSessionId;
    double m_modelLoadProgress = 0;
    QList<ConversationSession> m_sessions;
    QUuid m_activeSessionId;
    // The model between answers, its load and the idle unload.
    ModelSlot<LoadedTextModel> m_slot;
    bool m_writesBlocked = false; // an unreadable sessions file could not be moved aside

    // Stops running loads and generations when the service is destroyed.
    std::stop_source m_shutdown;
    // Declared last: destroyed first, after the destructor has waited for it.
    QThreadPool m_workers;
};

} // namespace corvinta
