/*
 * Converts saved conversations to JSON bytes and back. Encoding and decoding each run as nested
 * steps, from session to message to citation, and the two directions must agree on key names, role
 * words and date form. The decoding helpers throw Malformed at the first value that does not fit,
 * and decodeSessions() turns that into an empty result, so no partly read list gets out. The
 * writer for its part brings dates into the range the reader accepts.
 */
#include "ChatRecords.h"

#include "RecordIds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace corvinta {

// The id is created here, while the timestamp is taken from the caller as given.
OrblyMessage OrblyMessage::make(Role role, const QString& content, const QList<SourceCitation>& sources,
                                const QDateTime& timestamp)
{
    OrblyMessage message;
    message.id = QUuid::createUuid();
    message.role = role;
    message.content = content;
    message.sources = sources;
    message.timestamp = timestamp;
    return message;
}

namespace chatjson {

namespace {

// Always a date the reader takes back: an invalid date is written as the start of 1970, and a
// date outside the four-digit years as the nearest end of them.
QString dateText(const QDateTime& date)
{
    // Both bounds are in UTC because the clamp below runs on the converted time.
    static const QDateTime earliest(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime latest(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // Conversion comes before clamping, since it can change the year: 23:30 on the last day of
    // 9999 at five hours behind UTC falls in year 10000, whose five digits the reader's pattern
    // would refuse. After the clamp it is written as 23:59:59 of year 9999.
    QDateTime utc = date.isValid() ? date.toUTC() : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    utc = std::clamp(utc, earliest, latest);
    // The format has no field for milliseconds, so a date that carries them does not compare equal
    // after a round trip.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

// A decoding failure anywhere unwinds to decodeSessions().
struct Malformed
{
};

// Fails only when the key is absent. A key holding null gets through here and is caught by the
// type check of the caller.
QJsonValue require(const QJsonObject& object, QLatin1StringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw Malformed{};
    return *it;
}

QString requireString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = require(object, key);
    if (!value.isString())
        throw Malformed{};
    return value.toString();
}

QJsonArray requireArray(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = require(object, key);
    if (!value.isArray())
        throw Malformed{};
    return value.toArray();
}

QJsonObject asObject(const QJsonValue& value)
{
    if (!value.isObject())
        throw Malformed{};
    return value.toObject();
}

// The pattern is checked first because QUuid::fromString() also takes other forms, such as one in
// braces, and answers unreadable text with a null id instead of an error. Lower-case digits are
// accepted too.
QUuid requireUuid(const QJsonObject& object, QLatin1StringView key)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = requireString(object, key);
    if (!form.match(text).hasMatch())
        throw Malformed{};
    return QUuid::fromString(text);
}

// A UTC internet date-time with whole seconds: "2026-12-14T09:30:00Z".
QDateTime requireDate(const QJsonObject& object, QLatin1StringView key)
{
    // The pattern fixes the shape, since Qt::ISODate alone would also take offsets, fractions or a
    // bare date. The validity check after parsing catches what has the right shape but is no real
    // date, such as the 30th of February.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString text = requireString(object, key);
    if (!form.match(text).hasMatch())
        throw Malformed{};
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        throw Malformed{};
    return date.toUTC();
}

QJsonObject encodeCitation(const SourceCitation& citation)
{
    return QJsonObject{
        {QStringLiteral("id"), uuidText(citation.id)},
        {QStringLiteral("meetingId"), uuidText(citation.meetingId)},
        {QStringLiteral("meetingTitle"), citation.meetingTitle},
        {QStringLiteral("meetingDate"), dateText(citation.meetingDate)},
        {QStringLiteral("excerpt"), citation.excerpt},
        {QStringLiteral("score"), citation.score},
    };
}

SourceCitation decodeCitation(const QJsonObject& object)
{
    SourceCitation citation;
    citation.id = requireUuid(object, QLatin1StringView("id"));
    citation.meetingId = requireUuid(object, QLatin1StringView("meetingId"));
    citation.meetingTitle = requireString(object, QLatin1StringView("meetingTitle"));
    citation.meetingDate = requireDate(object, QLatin1StringView("meetingDate"));
    citation.excerpt = requireString(object, QLatin1StringView("excerpt"));
    // isDouble() holds for any JSON number, so a score written as a plain 1 is accepted as well.
    const QJsonValue score = require(object, QLatin1StringView("score"));
    if (!score.isDouble())
        throw Malformed{};
    citation.score = score.toDouble();
    return citation;
}

QJsonObject encodeMessage(const OrblyMessage& message)
{
    QJsonArray sources;
    for (const SourceCitation& citation : message.sources)
        sources.append(encodeCitation(citation));
    return QJsonObject{
        {QStringLiteral("id"), uuidText(message.id)},
        {QStringLiteral("role"), roleText(message.role)},
        {QStringLiteral("content"), message.content},
        {QStringLiteral("sources"), sources},
        {QStringLiteral("timestamp"), dateText(message.timestamp)},
    };
}

// Keys that are not asked for are ignored, so an additional key in the file does no harm.
OrblyMessage decodeMessage(const QJsonObject& object)
{
    OrblyMessage message;
    message.id = requireUuid(object, QLatin1StringView("id"));
    const QString role = requireString(object, QLatin1StringView("role"));
    // These words must stay the same as those roleText() writes, or saved files stop loading.
    if (role == u"user")
        message.role = OrblyMessage::Role::User;
    else if (role == u"assistant")
        message.role = OrblyMessage::Role::Assistant;
    else
        throw Malformed{};
    message.content = requireString(object, QLatin1StringView("content"));
    for (const QJsonValue& source : requireArray(object, QLatin1StringView("sources")))
        message.sources.append(decodeCitation(asObject(source)));
    message.timestamp = requireDate(object, QLatin1StringView("timestamp"));
    return message;
}

QJsonObject encodeSession(const ConversationSession& session)
{
    QJsonArray messages;
    for (const OrblyMessage& message : session.messages)
        messages.append(encodeMessage(message));
    return QJsonObject{
        {QStringLiteral("id"), uuidText(session.id)},
        {QStringLiteral("title"), session.title},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("createdAt"), dateText(session.createdAt)},
        {QStringLiteral("updatedAt"), dateText(session.updatedAt)},
    };
}

ConversationSession decodeSession(const QJsonObject& object)
{
    ConversationSession session;
    session.id = requireUuid(object, QLatin1StringView("id"));
    session.title = requireString(object, QLatin1StringView("title"));
    // An element that is not an object throws in asObject(), so a single bad message rejects the
    // whole file and not just its session.
    for (const QJsonValue& message : requireArray(object, QLatin1StringView("messages")))
        session.messages.append(decodeMessage(asObject(message)));
    session.createdAt = requireDate(object, QLatin1StringView("createdAt"));
    session.updatedAt = requireDate(object, QLatin1StringView("updatedAt"));
    return session;
}

} // namespace

QString roleText(OrblyMessage::Role role)
{
    return role == OrblyMessage::Role::User ? QStringLiteral("user") : QStringLiteral("assistant");
}

// Keeps the order of the list and does not sort it; an empty list becomes "[]".
QByteArray encodeSessions(const QList<ConversationSession>& sessions)
{
    QJsonArray array;
    for (const ConversationSession& session : sessions)
        array.append(encodeSession(session));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<ConversationSession>> decodeSessions(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty input is a parse error, and valid JSON with an object at the top is refused here too.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    // Sessions gathered before a failure are dropped with the local list. "[]" gives a present but
    // empty list, which callers can tell apart from the nullopt of an unreadable file.
    try {
        QList<ConversationSession> sessions;
        for (const QJsonValue& session : document.array())
            sessions.append(decodeSession(asObject(session)));
        return sessions;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

} // namespace chatjson
} // namespace corvinta
