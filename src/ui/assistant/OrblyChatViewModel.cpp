/*
 * Connects the assistant screen to the chat service. Service and application signals come in
 * through the links made by attach() and setAppState(); they refill the list models and the
 * suggestions, or emit stateChanged so that the flags, computed on each read, are read again. User
 * actions go out through sendMessage and the session calls. The service is held by a QPointer and
 * may be absent, so its users check it first.
 */
#include "OrblyChatViewModel.h"

#include "Navigation.h"
#include "RecordIds.h"

namespace corvinta {

OrblyChatViewModel::OrblyChatViewModel(QObject* parent)
    : QObject(parent), m_messages(new OrblyMessageListModel(this)),
      m_sessions(new ChatSessionListModel(this)), m_dayChange(new DayChangeTimer(this))
{
    connect(m_dayChange, &DayChangeTimer::dayChanged, this, &OrblyChatViewModel::refreshSuggestions);
}

OrblyChatViewModel::OrblyChatViewModel(OrblyAgentService* agent, std::function<QList<Meeting>()> meetings,
                                       QObject* parent)
    : OrblyChatViewModel(parent)
{
    // Set before attach(), which already asks for the meetings when it fills the suggestions.
    m_meetings = std::move(meetings);
    attach(agent);
}

OrblyChatViewModel::~OrblyChatViewModel()
{
    // The answering coroutine does not belong to this object, so the stop token is the way to end
    // it from here.
    m_stop.request_stop();
}

void OrblyChatViewModel::setAppState(AppState* appState)
{
    if (!m_appStateLinks.rebind(m_appState, appState))
        return;
    if (m_appState) {
        m_appStateLinks << connect(m_appState, &AppState::meetingsChanged, this,
                                   &OrblyChatViewModel::refreshSuggestions)
                        << connect(m_appState, &AppState::activeProcessingTasksChanged, this,
                                   &OrblyChatViewModel::stateChanged);
    }
    // A null application state attaches no service, which empties the lists and the suggestions.
    // appStateChanged comes after this, so its handlers find the new contents.
    attach(m_appState ? m_appState->orblyAgent() : nullptr);
    Q_EMIT appStateChanged();
}

void OrblyChatViewModel::attach(OrblyAgentService* agent)
{
    m_agentLinks.clear();
    m_agent = agent;
    if (m_agent) {
        // activeSessionIdChanged is linked here and again in the loop below. Qt runs direct
        // connections in the order they were made, so the session list carries its new active mark
        // before stateChanged makes bindings read the flags.
        m_agentLinks << connect(m_agent, &OrblyAgentService::conversationChanged, this,
                                &OrblyChatViewModel::refreshConversation)
                     << connect(m_agent, &OrblyAgentService::sessionsChanged, this,
                                &OrblyChatViewModel::refreshSessions)
                     << connect(m_agent, &OrblyAgentService::activeSessionIdChanged, this,
                                &OrblyChatViewModel::refreshSessions);
        for (auto signal :
             {&OrblyAgentService::isGeneratingChanged, &OrblyAgentService::isLoadingModelChanged,
              &OrblyAgentService::isAnsweringChanged, &OrblyAgentService::streamingSessionIdChanged,
              &OrblyAgentService::activeSessionIdChanged, &OrblyAgentService::modelContainerChanged})
            m_agentLinks << connect(m_agent, signal, this, &OrblyChatViewModel::stateChanged);
    }
    // The first fill is no change of the count: the screen does not scroll for it.
    m_messages->setMessages(m_agent ? m_agent->conversation() : QList<OrblyMessage>());
    refreshSessions();
    if (m_agent)
        m_dayChange->setCalendar(m_agent->contextBuilder().calendar());
    refreshSuggestions();
    Q_EMIT stateChanged();
}

// stateChanged goes out for each refresh, since text can change while the number of messages
// stays. messageCountChanged follows only for a different number: going from 4 to 5 messages emits
// it, rewriting the fifth does not. It comes last, so its handlers run after the flags were
// announced.
void OrblyChatViewModel::refreshConversation()
{
    const int before = m_messages->count();
    m_messages->setMessages(m_agent ? m_agent->conversation() : QList<OrblyMessage>());
    Q_EMIT stateChanged();
    if (before != m_messages->count())
        Q_EMIT messageCountChanged();
}

void OrblyChatViewModel::refreshSessions()
{
    if (!m_agent) {
        m_sessions->setSessions({}, {});
        return;
    }
    m_sessions->setSessions(m_agent->sessions(), m_agent->activeSessionId());
}

// The application state wins; the function given to the constructor serves only while there is
// none.
QList<Meeting> OrblyChatViewModel::currentMeetings() const
{
    if (m_appState)
        return m_appState->meetings();
    return m_meetings ? m_meetings() : QList<Meeting>();
}

void OrblyChatViewModel::refreshSuggestions()
{
    const QStringList suggestions = m_agent ? m_agent->suggestedQuestions(currentMeetings()) : QStringList();
    // Runs on each change of the meetings, so an equal result stays silent and the view keeps what
    // it shows.
    if (suggestions == m_suggestions)
        return;
    m_suggestions = suggestions;
    Q_EMIT suggestionsChanged();
}

// A chat opened while another session's question has its turn shows the (empty) conversation,
// not the welcome: its suggestions could not be asked until that turn ends.
bool OrblyChatViewModel::showsWelcome() const
{
    return m_agent && m_messages->count() == 0 && !m_agent->isAnswering() && !m_agent->isGenerating();
}

// The null check matters when no session is active: two null ids compare equal, and the bubble
// would show for an answer tied to no session.
bool OrblyChatViewModel::showsStream() const
{
    return m_agent && m_agent->isGenerating() && !m_agent->streamingSessionId().isNull() &&
           m_agent->streamingSessionId() == m_agent->activeSessionId();
}

bool OrblyChatViewModel::isBusy() const
{
    return m_agent && (m_agent->isAnswering() || m_agent->isGenerating() || m_agent->isLoadingModel());
}

bool OrblyChatViewModel::showsProcessingNotice() const
{
    return m_appState && m_appState->activeProcessingTasks() >= 1 && m_agent && !m_agent->isModelLoaded();
}

// True means the question was started, not that it was answered; the coroutine goes on after this
// returns.
bool OrblyChatViewModel::sendMessage(const QString& text)
{
    const QString query = text.trimmed();
    if (query.isEmpty() || !m_agent || isBusy())
        return false;
    // Read when the question starts: the service, the meetings and the index of this moment.
    m_stop.request_stop();
    // A stopped source cannot be armed again, so each question gets its own. With the old one, the
    // new question would start already stopped.
    m_stop = std::stop_source();
    ask(m_agent, query, currentMeetings(), m_appState ? m_appState->sharedRagService() : nullptr,
        m_stop.get_token());
    return true;
}

// A free coroutine: the screen may go while the answer is written.
QCoro::Task<> OrblyChatViewModel::ask(QPointer<OrblyAgentService> agent, QString query,
                                      QList<Meeting> meetings, std::shared_ptr<RAGService> index,
                                      std::stop_token stop)
{
    // The parameters are taken by value and live in the coroutine's frame, so nothing here refers
    // to the view model. The service may be gone too, hence the check before its use.
    if (!agent)
        co_return;
    // The query stays in this frame until the awaited task ends, so it outlives the service's use
    // of it even if send() keeps a reference.
    QCoro::Task<> answer = agent->send(query, std::move(meetings), std::move(index), stop);
    co_await answer;
}

bool OrblyChatViewModel::openCitation(const QString& meetingId)
{
    if (!m_appState)
        return false;
    const std::optional<QUuid> id = parseUuidText(meetingId);
    if (!id)
        return false;
    // A citation can outlive its meeting, so the id is looked up before anything is selected or
    // switched.
    bool found = false;
    for (const Meeting& meeting : m_appState->meetings())
        found = found || meeting.id == *id;
    if (!found)
        return false;
    // Selected before the view changes, so the calendar already finds its meeting when it appears.
    m_appState->navigation()->setSelectedMeetingId(*id);
    if (m_appState->navigation()->currentView() != AppState::AppViewMode::Calendar)
        m_appState->navigation()->setCurrentView(AppState::AppViewMode::Calendar);
    return true;
}

void OrblyChatViewModel::selectSession(const QString& sessionId)
{
    // Text that is no valid id is ignored without a signal.
    if (const std::optional<QUuid> id = parseUuidText(sessionId); id && m_agent)
        m_agent->loadSession(*id);
}

void OrblyChatViewModel::deleteSession(const QString& sessionId)
{
    if (const std::optional<QUuid> id = parseUuidText(sessionId); id && m_agent)
        m_agent->deleteSession(*id);
}

void OrblyChatViewModel::newSession()
{
    if (m_agent)
        m_agent->createNewSession();
}

} // namespace corvinta
