#pragma once
// The state of the all-meetings assistant screen beyond its bindings: the active conversation
// and the saved sessions as lists, which child views show, the suggestions, and the one send
// operation that typed questions and suggestions go through.
//
//   OrblyChatViewModel { id: chat; appState: root.appState }
//   onSend: if (chat.sendMessage(input.text)) input.text = ""
//
// A question is refused while the assistant answers one, asked from this screen or an earlier
// one (the service keeps the one guard). The streamed answer is shown only in the session it
// belongs to (showsStream). Destroying the view model (the screen goes) stops the question it
// asked. Main thread only.
#include "AppState.h"
#include "ConnectionSet.h"
#include "DayChangeTimer.h"
#include "OrblyAgentService.h"
#include "OrblyChatModels.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <stop_token>

namespace corvinta {

class OrblyChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(corvinta::OrblyMessageListModel* messages READ messages CONSTANT)
    Q_PROPERTY(corvinta::ChatSessionListModel* sessions READ sessions CONSTANT)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    // The welcome instead of the transcript: an empty conversation and no question having its
    // turn, in any session.
    Q_PROPERTY(bool showsWelcome READ showsWelcome NOTIFY stateChanged)
    // The streaming bubble: an answer is being written for the active session.
    Q_PROPERTY(bool showsStream READ showsStream NOTIFY stateChanged)
    // The input bar is disabled (and sendMessage refuses).
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    // Notes are being generated and the assistant's model is not loaded.
    Q_PROPERTY(bool showsProcessingNotice READ showsProcessingNotice NOTIFY stateChanged)
public:
    explicit OrblyChatViewModel(QObject* parent = nullptr);
    // Without an application state: the service, and where the meetings come from.
    OrblyChatViewModel(OrblyAgentService* agent, std::function<QList<Meeting>()> meetings,
                       QObject* parent = nullptr);
    // Stops the question this screen asked, when it is still being answered.
    ~OrblyChatViewModel() override;

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);
    OrblyMessageListModel* messages() const { return m_messages; }
    ChatSessionListModel* sessions() const { return m_sessions; }
    QStringList suggestions() const { return m_suggestions; }
    bool showsWelcome() const;
    bool showsStream() const;
    bool isBusy() const;
    bool showsProcessingNotice() const;

    // Sends the trimmed text as a question over all meetings. False (and nothing happens) when
    // it is blank or while isBusy; then the caller keeps its input.
    Q_INVOKABLE bool sendMessage(const QString& text);
    // Selects a cited meeting and switches the window to the calendar, which opens it. False
    // when the meeting is gone.
    Q_INVOKABLE bool openCitation(const QString& meetingId);
    // The session operations of the service, by the ids the lists show.
    Q_INVOKABLE void selectSession(const QString& sessionId);
    Q_INVOKABLE void deleteSession(const QString& sessionId);
    Q_INVOKABLE void newSession();

Q_SIGNALS:
    void appStateChanged();
    void suggestionsChanged();
    void stateChanged();
    // The number of messages in the active conversation changed.
    void messageCountChanged();

private:
    void attach(OrblyAgentService* agent);
    void refreshConversation();
    void refreshSessions();
    void refreshSuggestions();
    QList<Meeting> currentMeetings() const;
    static QCoro::Task<> ask(QPointer<OrblyAgentService> agent, QString query, QList<Meeting> meetings,
                             std::shared_ptr<RAGService> index, std::stop_token stop);

    QPointer<AppState> m_appState;
    QPointer<OrblyAgentService> m_agent;
    std::function<QList<Meeting>()> m_meetings;
    OrblyMessageListModel* m_messages;
    ChatSessionListModel* m_sessions;
    QStringList m_suggestions;
    std::stop_source m_stop; // of the question this screen asked last
    // "Today" and "this week" of the suggestions move on at the assistant's midnight.
    DayChangeTimer* m_dayChange;
    ConnectionSet m_appStateLinks;
    ConnectionSet m_agentLinks;
};

} // namespace corvinta
