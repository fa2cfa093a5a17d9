// The assistant's conversation history: the sessions file, the active session and the messages
// appended to it. The answering engine is in OrblyAgentService.cpp.
#include "Log.h"
#include "OrblyAgentService.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace corvinta {

namespace {

constexpr auto kSessionsFileName = u"orbly_sessions.json";

// A title of up to 52 graphemes is kept whole; from 53 on it becomes the first 49 plus the
// ellipsis, 50 in all. Counting graphemes rather than code units keeps an emoji or an accented
// letter from being cut in half.
QString sessionTitle(const QString& content)
{
    if (text::graphemeCount(content) < 53)
        return content;
    return text::graphemePrefix(content, 49) + u'…';
}

} // namespace

QString OrblyAgentService::sessionsFileURL() const
{
    QDir().mkpath(m_dataDir);
    return QDir(m_dataDir).filePath(QString::fromUtf16(kSessionsFileName));
}

QList<OrblyMessage> OrblyAgentService::conversation() const
{
    const qsizetype index = indexOfSession(m_activeSessionId);
    return index >= 0 ? m_sessions[index].messages : QList<OrblyMessage>();
}

qsizetype OrblyAgentService::indexOfSession(const QUuid& id) const
{
    // A null id stands for "no session", so it matches nothing, and callers can pass
    // m_activeSessionId without checking it first.
    if (id.isNull())
        return -1;
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].id == id)
            return i;
    }
    return -1;
}

void OrblyAgentService::loadSessions()
{
    const QString path = sessionsFileURL();
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        moveUnreadableFileAside(path);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<QList<ConversationSession>> decoded = chatjson::decodeSessions(bytes);
    if (!decoded) {
        moveUnreadableFileAside(path);
        return;
    }
    // Newest first: the front session becomes the active one below, and appendToSession() keeps
    // this order by moving a session to the front, so the cap cuts from the old end.
    std::stable_sort(
        decoded->begin(), decoded->end(),
        [](const ConversationSession& a, const ConversationSession& b) { return a.updatedAt > b.updatedAt; });
    m_sessions = *std::move(decoded);
    m_activeSessionId = m_sessions.isEmpty() ? QUuid() : m_sessions.first().id;
}

// A sessions file that cannot be read is kept under another name before anything writes a
// new one, so a later save never destroys the chat history in it.
void OrblyAgentService::moveUnreadableFileAside(const QString& path)
{
    // The names tried are .corrupt, then .corrupt.2 up to .corrupt.999, so files kept by earlier
    // runs are not replaced.
    QString target = path + QStringLiteral(".corrupt");
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QStringLiteral(".corrupt.") + QString::number(n);
    // The target is tested again because the loop also ends when its numbers run out with the last
    // name still taken.
    if (!QFileInfo::exists(target) && QFile::rename(path, target)) {
        logLine(u"OrblyAgent",
                QStringLiteral("Unreadable sessions file kept as ") + QFileInfo(target).fileName());
        return;
    }
    // From here on persistSessions() returns at once, so the unreadable file stays as it is while
    // the sessions live in memory.
    m_writesBlocked = true;
    logLine(u"OrblyAgent", QStringLiteral("Unreadable sessions file could not be moved aside; "
                                          "chat sessions will not be saved this run"));
}

void OrblyAgentService::persistSessions()
{
    if (m_writesBlocked)
        return;
    const QByteArray bytes = chatjson::encodeSessions(m_sessions);
    // QSaveFile writes to a temporary file and replaces the real one at commit(), so a failed open
    // or a short write leaves the previous history in place.
    QSaveFile file(sessionsFileURL());
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void OrblyAgentService::createNewSession()
{
    // The conversation being left is written before the new session joins the list. The new one is
    // still empty and reaches the file with the next persistSessions().
    const qsizetype active = indexOfSession(m_activeSessionId);
    if (active >= 0 && !m_sessions[active].messages.isEmpty())
        persistSessions();
    ConversationSession session;
    session.id = QUuid::createUuid();
    session.createdAt = m_builder.calendar().currentTime();
    session.updatedAt = session.createdAt;
    m_sessions.prepend(session);
    Q_EMIT sessionsChanged();
    setActiveSessionId(session.id);
    // A stream in progress belongs to its own session and keeps its text for it.
    if (m_streamingSessionId.isNull())
        setStreamingResponse(QString());
}

void OrblyAgentService::loadSession(const QUuid& id)
{
    // An unknown id leaves the active session and the streamed text as they were.
    if (indexOfSession(id) < 0)
        return;
    setActiveSessionId(id);
    if (m_streamingSessionId.isNull())
        setStreamingResponse(QString());
}

void OrblyAgentService::deleteSession(const QUuid& id)
{
    const qsizetype before = m_sessions.size();
    m_sessions.removeIf([&id](const ConversationSession& session) { return session.id == id; });
    if (m_sessions.size() != before)
        Q_EMIT sessionsChanged();
    // When the active session is deleted, the front one takes its place, or the null id if the
    // list is empty. Deleting another session leaves the selection alone.
    if (m_activeSessionId == id && !id.isNull())
        setActiveSessionId(m_sessions.isEmpty() ? QUuid() : m_sessions.first().id);
    persistSessions();
}

void OrblyAgentService::appendToActive(const OrblyMessage& message)
{
    if (indexOfSession(m_activeSessionId) < 0)
        createNewSession();
    // The id is copied after createNewSession() may have changed it, and stays valid while
    // appendToSession() reorders the list.
    const QUuid id = m_activeSessionId;
    appendToSession(id, message);
    setActiveSessionId(id);
}

bool OrblyAgentService::appendToSession(const QUuid& sessionId, const OrblyMessage& message)
{
    const qsizetype index = indexOfSession(sessionId);
    if (index < 0)
        return false;
    // Taken before the list changes, so that an active session dropped by the cap can be told from
    // one that was already missing.
    const bool activeExisted = indexOfSession(m_activeSessionId) >= 0;
    // Taking the session out and prepending it moves it to the front, so the cap below cannot
    // remove the session that just got the message.
    ConversationSession session = m_sessions.takeAt(index);
    session.messages.append(message);
    session.updatedAt = m_builder.calendar().currentTime();
    // The first user message names the session; an assistant message leaves the title empty.
    if (session.title.isEmpty() && message.role == Role::User)
        session.title = sessionTitle(message.content);
    m_sessions.prepend(session);
    persistSessions();
    // With 31 sessions the last one goes, and the file is written again so that it leaves the disk
    // too.
    if (m_sessions.size() > kMaxSessions) {
        m_sessions.resize(kMaxSessions);
        persistSessions();
    }
    Q_EMIT sessionsChanged();
    // The active conversation changed: it got the message, or the cap removed it.
    if (sessionId == m_activeSessionId || (activeExisted && indexOfSession(m_activeSessionId) < 0))
        Q_EMIT conversationChanged();
    return true;
}

} // namespace corvinta
