/*
 * Runs a chat about one meeting. send() vets the question, appends the user's message and starts
 * ask(), which feeds the growing answer to setStreamingText() and hands the final text to finish()
 * for the message list. The flags raised in send() and lowered in finish() keep a second question
 * out, so each path through ask() must reach finish() while the view model lives. The meeting is
 * either given to the constructor or looked up by id in the application state.
 */
#include "MeetingChatViewModel.h"

namespace corvinta {

namespace {
const QString kEmptyAnswer = QStringLiteral("I wasn't able to generate a response. Please try again.");
}

ScopedMessageListModel::ScopedMessageListModel(QObject* parent) : QAbstractListModel(parent) {}

void ScopedMessageListModel::append(const ScopedMessage& message)
{
    // First and last row are both count() because one row is added at the end. The call must come
    // before the list changes, and countChanged follows once the model is consistent again.
    beginInsertRows({}, count(), count());
    m_messages.append(message);
    endInsertRows();
    Q_EMIT countChanged();
}

int ScopedMessageListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which is one of the rows, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant ScopedMessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const ScopedMessage& message = m_messages[index.row()];
    switch (role) {
    case MessageIdRole:
        return message.id.toString(QUuid::WithoutBraces);
    case IsUserRole:
        return message.role == ScopedMessage::Role::User;
    case ContentRole:
        return message.content;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScopedMessageListModel::roleNames() const
{
    return {{MessageIdRole, "messageId"}, {IsUserRole, "isUser"}, {ContentRole, "content"}};
}

MeetingChatViewModel::MeetingChatViewModel(QObject* parent)
    : QObject(parent), m_messages(new ScopedMessageListModel(this))
{
}

MeetingChatViewModel::MeetingChatViewModel(OrblyAgentService* agent, Meeting meeting, QObject* parent)
    : MeetingChatViewModel(parent)
{
    m_agent = agent;
    m_meeting = std::move(meeting);
}

MeetingChatViewModel::~MeetingChatViewModel()
{
    // This only asks the generation to stop. The coroutine may end later, and then finds its
    // pointer to the view model null.
    m_stop.request_stop();
}

void MeetingChatViewModel::setAppState(AppState* appState)
{
    if (m_appState == appState)
        return;
    // Without this the former application state would go on triggering refreshes here.
    // Disconnecting an empty connection, as on the first call, does nothing.
    disconnect(m_meetingsLink);
    m_appState = appState;
    // The assistant is fetched only here, and a null application state clears it, after which
    // send() refuses questions.
    m_agent = m_appState ? m_appState->orblyAgent() : nullptr;
    if (m_appState)
        m_meetingsLink = connect(m_appState, &AppState::meetingsChanged, this,
                                 &MeetingChatViewModel::refreshMeetingMissing);
    refreshMeetingMissing();
    Q_EMIT appStateChanged();
}

// Runs when the application state, the id or the meeting list changes, and again in send(). A
// meeting returned with a null id counts as not found.
void MeetingChatViewModel::refreshMeetingMissing()
{
    // Without an application state the meeting was given whole; an id not set yet is no
    // meeting that went.
    const bool missing = !m_meeting && m_appState && !m_meetingId.isEmpty() &&
                         m_appState->meetingById(m_meetingId).id.isNull();
    if (m_meetingMissing == missing)
        return;
    m_meetingMissing = missing;
    Q_EMIT meetingMissingChanged();
}

void MeetingChatViewModel::setMeetingId(const QString& meetingId)
{
    if (m_meetingId == meetingId)
        return;
    m_meetingId = meetingId;
    refreshMeetingMissing();
    Q_EMIT meetingIdChanged();
}

Meeting MeetingChatViewModel::currentMeeting() const
{
    // A meeting given to the constructor wins over the id. The result is a copy, so a running
    // answer keeps the meeting as it was when asked.
    if (m_meeting)
        return *m_meeting;
    return m_appState ? m_appState->meetingById(m_meetingId) : Meeting(QUuid());
}

bool MeetingChatViewModel::send(const QString& question, const QString& displayAs)
{
    const QString query = question.trimmed();
    if (query.isEmpty() || m_isGenerating || m_isLoadingModel || !m_agent)
        return false;
    refreshMeetingMissing();
    if (m_meetingMissing)
        return false;
    m_messages->append(ScopedMessage{QUuid::createUuid(), ScopedMessage::Role::User,
                                     displayAs.isEmpty() ? query : displayAs});
    // A new question gets a stop of its own; the previous one (already answered) lets go.
    m_stop.request_stop();
    m_stop = std::stop_source();
    // The flags and the cleared text must be set before ask(): a coroutine runs inside this call
    // up to its first suspension and may already reach finish(). Set afterwards, the flags would
    // stay on and block later questions.
    setIsLoadingModel(!m_agent->isModelLoaded());
    setIsGenerating(true);
    setStreamingText(QString());
    ask(QPointer<MeetingChatViewModel>(this), m_agent, query, currentMeeting(), m_stop.get_token());
    return true;
}

// A free coroutine: it may outlive the view model, and then touches nothing of it.
QCoro::Task<> MeetingChatViewModel::ask(QPointer<MeetingChatViewModel> self,
                                        QPointer<OrblyAgentService> agent, QString query, Meeting meeting,
                                        std::stop_token stop)
{
    // query and meeting are parameters by value, so they live in the coroutine's frame and stay
    // valid after send() has returned.
    QString answer;
    if (!agent) {
        answer = QStringLiteral("Something went wrong: ") + QStringLiteral("AI model is not loaded.");
    } else {
        const std::function<void(const QString&)> onToken = [self](const QString& soFar) {
            // Each call brings the whole text so far, which replaces the streamed text instead of
            // being added to it.
            if (self)
                self->setStreamingText(soFar);
        };
        try {
            QCoro::Task<QString> generation = agent->generateForMeeting(query, meeting, onToken, stop);
            answer = co_await generation;
            if (answer.isEmpty())
                answer = kEmptyAnswer;
        } catch (const std::exception& error) {
            // A failure becomes the answer's text, so the chat shows it as an assistant message
            // and the flags are lowered as usual.
            answer = QStringLiteral("Something went wrong: ") + QString::fromUtf8(error.what());
        } catch (...) {
            answer = QStringLiteral("Something went wrong: ") + QStringLiteral("Unknown error.");
        }
    }
    if (self)
        self->finish(answer);
}

void MeetingChatViewModel::finish(const QString& answer)
{
    // answered() comes last, when the message is in the list and both flags are off, so a slot on
    // it can send the next question. The loading flag is lowered only here, not at the first
    // token.
    m_messages->append(ScopedMessage{QUuid::createUuid(), ScopedMessage::Role::Assistant, answer});
    setStreamingText(QString());
    setIsGenerating(false);
    setIsLoadingModel(false);
    Q_EMIT answered();
}

void MeetingChatViewModel::setStreamingText(const QString& text)
{
    if (m_streamingText == text)
        return;
    m_streamingText = text;
    Q_EMIT streamingTextChanged();
}

void MeetingChatViewModel::setIsGenerating(bool value)
{
    if (m_isGenerating == value)
        return;
    m_isGenerating = value;
    Q_EMIT isGeneratingChanged();
}

void MeetingChatViewModel::setIsLoadingModel(bool value)
{
    if (m_isLoadingModel == value)
        return;
    m_isLoadingModel = value;
    Q_EMIT isLoadingModelChanged();
}

} // namespace corvinta
