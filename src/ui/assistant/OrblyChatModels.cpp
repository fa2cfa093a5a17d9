/*
 * Turns chat records into rows the assistant screens can draw. Each model keeps the list it was
 * last given and answers data() from it, so new contents replace the old inside one model reset,
 * and countChanged follows only when the size differs. Ids leave the models as text from uuidText
 * and dates as locale text, so a delegate binds to plain strings.
 */
#include "OrblyChatModels.h"

#include "LocaleDates.h"
#include "RecordIds.h"

#include <QVariantMap>

namespace corvinta {

QString citationDateText(const QDateTime& date, const QLocale& locale)
{
    return localeDateText(date, dateSkeleton::abbreviatedMonthDay, locale);
}

QString sessionDateText(const QDateTime& date, const QLocale& locale)
{
    return localeDateText(date, dateSkeleton::abbreviatedMonthDayTime, locale);
}

// The fallback uses the creation time, not the last update shown beside it, so an untitled session
// keeps the same name as it grows.
QString sessionDisplayTitle(const ConversationSession& session, const QLocale& locale)
{
    return session.title.isEmpty() ? sessionDateText(session.createdAt, locale) : session.title;
}

OrblyMessageListModel::OrblyMessageListModel(QObject* parent) : QAbstractListModel(parent) {}

void OrblyMessageListModel::setMessages(const QList<OrblyMessage>& messages)
{
    // An equal list causes no reset, so views keep their delegates and scroll position.
    if (messages == m_messages)
        return;
    // Read before the assignment, since count() looks at m_messages itself.
    const int before = count();
    beginResetModel();
    m_messages = messages;
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

int OrblyMessageListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant OrblyMessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const OrblyMessage& message = m_messages[index.row()];
    switch (role) {
    case MessageIdRole:
        return uuidText(message.id);
    case IsUserRole:
        return message.role == OrblyMessage::Role::User;
    case ContentRole:
        return message.content;
    // The maps are built anew on each read of the role, and their keys are the names a delegate
    // uses.
    case SourcesRole: {
        QVariantList sources;
        for (const SourceCitation& source : message.sources) {
            sources.append(QVariantMap{
                {QStringLiteral("citationId"), uuidText(source.id)},
                {QStringLiteral("meetingId"), uuidText(source.meetingId)},
                {QStringLiteral("meetingTitle"), source.meetingTitle},
                {QStringLiteral("dateText"), citationDateText(source.meetingDate)},
                {QStringLiteral("excerpt"), source.excerpt},
            });
        }
        return sources;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> OrblyMessageListModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {IsUserRole, "isUser"},
            {ContentRole, "content"},
            {SourcesRole, "sources"}};
}

ChatSessionListModel::ChatSessionListModel(QObject* parent) : QAbstractListModel(parent) {}

// The active id is replaced inside the same reset as the rows. Marking another session therefore
// needs no dataChanged, but it does need a call here even when the sessions are the same.
void ChatSessionListModel::setSessions(const QList<ConversationSession>& sessions, const QUuid& activeId)
{
    const int before = count();
    beginResetModel();
    m_sessions = sessions;
    m_activeId = activeId;
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

int ChatSessionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ChatSessionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const ConversationSession& session = m_sessions[index.row()];
    switch (role) {
    case SessionIdRole:
        return uuidText(session.id);
    case DisplayTitleRole:
        return sessionDisplayTitle(session);
    case TimeTextRole:
        return sessionDateText(session.updatedAt);
    case IsActiveRole:
        // A null active id marks no row, not even one whose own id is null.
        return !m_activeId.isNull() && session.id == m_activeId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatSessionListModel::roleNames() const
{
    return {{SessionIdRole, "sessionId"},
            {DisplayTitleRole, "displayTitle"},
            {TimeTextRole, "timeText"},
            {IsActiveRole, "isActive"}};
}

} // namespace corvinta
