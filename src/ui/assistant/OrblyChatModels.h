#pragma once
// The lists the assistant screens draw, and their date texts:
//   - OrblyMessageListModel: the active conversation of the all-meetings chat (reset whole when
//     the service reports a change; a conversation is short);
//   - ChatSessionListModel: the saved sessions of the history panel, with the active one marked.
//
//   OrblyMessageListModel messages;  messages.setMessages(agent.conversation());
//
// Main thread only.
#include "ChatRecords.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QLocale>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

// A cited meeting's date on its chip: abbreviated month and day ("Dec 14"), no year, no time.
QString citationDateText(const QDateTime& date, const QLocale& locale = QLocale());
// A session's time in the history: abbreviated month, day, hour and minute, with the locale's
// AM/PM marker where it uses one ("Dec 14, 9:30 AM"); no year, no seconds.
QString sessionDateText(const QDateTime& date, const QLocale& locale = QLocale());
// The title a history row shows: the title, or the creation time when the title is empty.
QString sessionDisplayTitle(const ConversationSession& session, const QLocale& locale = QLocale());

class OrblyMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the assistant screen's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        IsUserRole,
        ContentRole,
        // One map per cited meeting: meetingId, meetingTitle, dateText, excerpt (all text).
        SourcesRole,
    };
    explicit OrblyMessageListModel(QObject* parent = nullptr);

    int count() const { return int(m_messages.size()); }
    void setMessages(const QList<OrblyMessage>& messages);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<OrblyMessage> m_messages;
};

class ChatSessionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the assistant screen's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1,
        DisplayTitleRole,
        TimeTextRole, // the last update
        IsActiveRole,
    };
    explicit ChatSessionListModel(QObject* parent = nullptr);

    int count() const { return int(m_sessions.size()); }
    void setSessions(const QList<ConversationSession>& sessions, const QUuid& activeId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<ConversationSession> m_sessions;
    QUuid m_activeId;
};

} // namespace corvinta
