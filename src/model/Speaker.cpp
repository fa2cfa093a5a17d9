/*
 * Carries a speaker to and from JSON, with id, label and colorIndex all required, and hashes it
 * over those three fields.
 */
#include "Speaker.h"

#include "JsonFields.h"
#include "RecordIds.h"

namespace corvinta {

QString Speaker::idText() const
{
    return uuidText(id);
}

RecordResult<Speaker> Speaker::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    Speaker speaker(in.uuid(u"id"));
    speaker.label = in.string(u"label");
    speaker.colorIndex = in.integer(u"colorIndex");
    // The reads above run on after a failure; this one check keeps a half-read speaker from being
    // returned.
    if (!in.ok())
        return RecordResult<Speaker>::failure(in.error());
    return speaker;
}

RecordResult<QJsonObject> Speaker::toJson() const
{
    JsonFields::Writer out;
    out.uuid(u"id", id);
    out.string(u"label", label);
    out.integer(u"colorIndex", colorIndex);
    return out.result();
}

size_t qHash(const Speaker& speaker, size_t seed) noexcept
{
    return qHashMulti(seed, speaker.id, speaker.label, speaker.colorIndex);
}

} // namespace corvinta
