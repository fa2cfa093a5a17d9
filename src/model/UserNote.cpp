/*
 * Converts a user note to and from JSON under matching keys, and hashes it over the same three
 * fields that equality compares.
 */
#include "UserNote.h"

#include "JsonFields.h"
#include "RecordIds.h"

namespace corvinta {

QString UserNote::idText() const
{
    return uuidText(id);
}

RecordResult<UserNote> UserNote::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    // The stored id goes through the constructor, so a decoded note does not get a fresh one.
    UserNote note(in.uuid(u"id"));
    note.text = in.string(u"text");
    note.timestamp = in.dateTime(u"timestamp");
    if (!in.ok())
        return RecordResult<UserNote>::failure(in.error());
    return note;
}

RecordResult<QJsonObject> UserNote::toJson() const
{
    JsonFields::Writer out;
    out.uuid(u"id", id);
    out.string(u"text", text);
    out.dateTime(u"timestamp", timestamp);
    return out.result();
}

size_t qHash(const UserNote& note, size_t seed) noexcept
{
    return qHashMulti(seed, note.id, note.text, note.timestamp);
}

} // namespace corvinta
