/*
 * Gives a screenshot its text forms and carries it to and from JSON, where id, timestamp and image
 * location are all required.
 */
#include "MeetingScreenshot.h"

#include "JsonFields.h"
#include "RecordIds.h"
#include "TimeLabel.h"

namespace corvinta {

QString MeetingScreenshot::idText() const
{
    return uuidText(id);
}

QString MeetingScreenshot::formattedTimestamp() const
{
    return formatTimeLabel(timestamp);
}

RecordResult<MeetingScreenshot> MeetingScreenshot::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    MeetingScreenshot shot(in.uuid(u"id"));
    shot.timestamp = in.number(u"timestamp");
    shot.imageFileURL = in.fileUrl(u"imageFileURL");
    // Checked once after the reads, so a screenshot with a bad key is dropped whole rather than
    // returned half filled.
    if (!in.ok())
        return RecordResult<MeetingScreenshot>::failure(in.error());
    return shot;
}

RecordResult<QJsonObject> MeetingScreenshot::toJson() const
{
    JsonFields::Writer out;
    out.uuid(u"id", id);
    out.number(u"timestamp", timestamp);
    out.fileUrl(u"imageFileURL", imageFileURL);
    return out.result();
}

} // namespace corvinta
