#pragma once
// The per-meeting chat: its conversation (held here only, never saved), the answer being
// written, and the send operation of the panel's input and quick actions.
//
//   MeetingChatViewModel { id: chat; appState: root.appState; meetingId: root.meetingId }
//   chat.send("Summarise this meeting in 2–3 sentences.", "TL;DR")
//
// A question is refused while one is being answered or the model loads for it, and while the
// meeting is not in the library (meetingMissing: it was deleted). The question asks the
// assistant with a stop of its own: destroying the view model (the panel closes) stops the
// answer, and nothing of it is written afterwards. Main thread only.
#include "AppState.h"
#include "OrblyAgentService.h"

#include <Meeting.h>
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace corvinta {

// One message of the panel.
struct ScopedMessage
{
    enum class Role { User, Assistant };
    QUuid id;
    Role role = Role::User;
    QString content;
};

class ScopedMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the per-meeting chat's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        IsUserRole,
        ContentRole,
    };
    explicit ScopedMessageListModel(QObject* parent = nullptr);

    int count() const { return int(m_messages.size()); }
    const QList<ScopedMessage>& messages() const { return m_messages; }
    void append(const ScopedMessage& message);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<ScopedMessage> m_messages;
};

class MeetingChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(corvinta::ScopedMessageListModel* messages READ messages CONSTANT)
    Q_PROPERTY(QString streamingText READ streamingText NOTIFY streamingTextChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY isLoadingModelChanged)
    // The meeting asked about is not in the application state's list (any more).
    Q_PROPERTY(bool meetingMissing READ meetingMissing NOTIFY meetingMissingChanged)
public:
    explicit MeetingChatViewModel(QObject* parent = nullptr);
    // Without an application state: the service and the meeting asked about.
    MeetingChatViewModel(OrblyAgentService* agent, Meeting meeting, QObject* parent = nullptr);
    // Stops the answer being written.
    ~MeetingChatViewModel() override;

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);
    QString meetingId() const { return m_meetingId; }
    void setMeetingId(const QString& meetingId);
    ScopedMessageListModel* messages() const { return m_messages; }
    QString streamingText() const { return m_streamingText; }
    bool isGenerating() const { return m_isGenerating; }
    bool isLoadingModel() const { return m_isLoadingModel; }
    bool meetingMissing() const { return m_meetingMissing; }

    // Asks the trimmed question about the meeting; the user bubble shows displayAs when it is
    // not empty. False (and nothing happens) when blank, while a question runs, or when the
    // meeting is missing.
    Q_INVOKABLE bool send(const QString& question, const QString& displayAs = QString());

Q_SIGNALS:
    void appStateChanged();
    void meetingIdChanged();
    void streamingTextChanged();
    void isGeneratingChanged();
    void isLoadingModelChanged();
    void meetingMissingChanged();
    // An answer was appended: the transcript scrolls to its end.
    void answered();

private:
    Meeting currentMeeting() const;
    static QCoro::Task<> ask(QPointer<MeetingChatViewModel> self, QPointer<OrblyAgentService> agent,
                             QString query, Meeting meeting, std::stop_token stop);
    void finish(const QString& answer);
    void setStreamingText(const QString& text);
    void setIsGenerating(bool value);
    void setIsLoadingModel(bool value);
    void refreshMeetingMissing();

    QPointer<AppState> m_appState;
    QPointer<OrblyAgentService> m_agent;
    QString m_meetingId;
    std::optional<Meeting> m_meeting; // given directly, without an application state
    ScopedMessageListModel* m_messages;
    QString m_streamingText;
    bool m_isGenerating = false;
    bool m_isLoadingModel = false;
    bool m_meetingMissing = false;
    QMetaObject::Connection m_meetingsLink;
    std::stop_source m_stop; // of the question being answered
};

} // namespace corvinta
