/*
 * Converts a transcript segment to and from JSON and builds the texts shown for it. Both
 * directions use the same keys, so a key changed in one must change in the other.
 */
#include "TranscriptSegment.h"

#include "JsonFields.h"
#include "RecordIds.h"
#include "TimeLabel.h"

namespace corvinta {

QString TranscriptSegment::idText() const
{
    return uuidText(id);
}

QString TranscriptSegment::speakerIdText() const
{
    return speakerId ? uuidText(*speakerId) : QString();
}

QString TranscriptSegment::formatTime(double seconds)
{
    return formatTimeLabel(seconds);
}

QString TranscriptSegment::formattedTimeRange() const
{
    return formatTimeLabel(startTime) + QStringLiteral(" \u2013 ") + formatTimeLabel(endTime);
}

RecordResult<TranscriptSegment> TranscriptSegment::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    TranscriptSegment segment(in.uuid(u"id"));
    segment.text = in.string(u"text");
    segment.startTime = in.number(u"startTime");
    segment.endTime = in.number(u"endTime");
    segment.speakerId = in.optionalUuid(u"speakerId");
    segment.confidence = in.number(u"confidence");
    // One check after the last field covers the whole read; a partly filled segment is dropped and
    // the reader's error returned.
    if (!in.ok())
        return RecordResult<TranscriptSegment>::failure(in.error());
    return segment;
}

RecordResult<QJsonObject> TranscriptSegment::toJson() const
{
    JsonFields::Writer out;
    out.uuid(u"id", id);
    out.string(u"text", text);
    out.number(u"startTime", startTime);
    out.number(u"endTime", endTime);
    // Without a speaker the key is left out altogether, which the optional read in fromJson
    // matches.
    if (speakerId)
        out.uuid(u"speakerId", *speakerId);
    out.number(u"confidence", confidence);
    return out.result();
}

} // namespace corvinta
