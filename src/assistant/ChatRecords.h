#pragma once
// The records of an assistant conversation: a saved session, its messages and the meetings an
// answer cites. Plain values (Q_GADGET), copied freely across threads.
//
// JSON form of the sessions file (one array of sessions, most recently updated first):
//   session  {id, title, messages, createdAt, updatedAt}
//   message  {id, role: "user"|"assistant", content, sources, timestamp}
//   citation {id, meetingId, meetingTitle, meetingDate, excerpt, score}
// UUIDs are written as 36 upper-case hexadecimal characters with hyphens; dates as UTC
// "yyyy-MM-ddTHH:mm:ssZ" (fractions of a second are dropped; an invalid date is written as
// 1970-01-01T00:00:00Z, one outside the years 1 to 9999 as the nearest end of that span). Reading is strict:
// a missing key, a value of the wrong type, an unknown role or a malformed date fails the whole file.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvinta {

struct SourceCitation
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QUuid meetingId MEMBER meetingId)
    Q_PROPERTY(QString meetingTitle MEMBER meetingTitle)
    Q_PROPERTY(QDateTime meetingDate MEMBER meetingDate)
    Q_PROPERTY(QString excerpt MEMBER excerpt)
    Q_PROPERTY(double score MEMBER score)
public:
    QUuid id;
    QUuid meetingId;
    QString meetingTitle;
    QDateTime meetingDate;
    QString excerpt;
    double score = 0;

    friend bool operator==(const SourceCitation&, const SourceCitation&) = default;
};

struct OrblyMessage
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(Role role MEMBER role)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QList<SourceCitation> sources MEMBER sources)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
public:
    enum class Role { User, Assistant };
    Q_ENUM(Role)

    // A new message with a fresh id, made now.
    static OrblyMessage make(Role role, const QString& content, const QList<SourceCitation>& sources,
                             const QDateTime& timestamp);

    QUuid id;
    Role role = Role::User;
    QString content;
    QList<SourceCitation> sources;
    QDateTime timestamp;

    friend bool operator==(const OrblyMessage&, const OrblyMessage&) = default;
};

struct ConversationSession
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QList<OrblyMessage> messages MEMBER messages)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)
public:
    QUuid id;
    QString title;
    QList<OrblyMessage> messages;
    QDateTime createdAt;
    QDateTime updatedAt;

    friend bool operator==(const ConversationSession&, const ConversationSession&) = default;
};

namespace chatjson {

// "user" / "assistant".
QString roleText(OrblyMessage::Role role);

// Compact JSON of the sessions file.
QByteArray encodeSessions(const QList<ConversationSession>& sessions);

// The sessions of a file's bytes, or none when anything in them breaks the form above.
std::optional<QList<ConversationSession>> decodeSessions(const QByteArray& bytes);

} // namespace chatjson

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::SourceCitation)
Q_DECLARE_METATYPE(corvinta::OrblyMessage)
Q_DECLARE_METATYPE(corvinta::ConversationSession)
