/*
 * Turns a meeting into its JSON object and back, and derives the texts shown for it. fromJson
 * pulls the keys through one Reader and checks it for failure once, at the end; toJson fills a
 * Writer, whose result is the object or the error. The two share key names and a rule for absent
 * keys: toJson leaves out what fromJson would fill with the same default, so they must change
 * together.
 */
#include "Meeting.h"

#include "JsonFields.h"
#include "RecordIds.h"
#include "TimeLabel.h"

#include <algorithm>

namespace corvinta {

QString Meeting::idText() const
{
    return uuidText(id);
}

QString Meeting::fullTranscript() const
{
    // Counts one separator per segment, one more than the join uses: texts of 5 and 3 characters
    // reserve 10 and fill 9, so the appends need not reallocate.
    qsizetype length = 0;
    for (const TranscriptSegment& segment : transcriptSegments)
        length += segment.text.size() + 1;
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < transcriptSegments.size(); ++i) {
        // The space depends on position, not content, so an empty segment still adds one: "a", "",
        // "b" gives two spaces between a and b.
        if (i > 0)
            text += u' ';
        text += transcriptSegments.at(i).text;
    }
    return text;
}

QString Meeting::formattedDuration() const
{
    return formatTimeLabel(duration);
}

RecordResult<Meeting> Meeting::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    Meeting meeting(in.uuid(u"id"));
    meeting.title = in.string(u"title");
    meeting.date = in.dateTime(u"date");
    meeting.duration = in.number(u"duration");
    meeting.audioFileURL = in.optionalFileUrl(u"audioFileURL");
    meeting.transcriptSegments = in.records<TranscriptSegment>(u"transcriptSegments");
    meeting.summary = in.optionalString(u"summary");
    meeting.briefSummary = in.optionalString(u"briefSummary");
    meeting.speakers = in.records<Speaker>(u"speakers");
    meeting.screenshots = in.records<MeetingScreenshot>(u"screenshots");
    meeting.visualWalk = in.optionalString(u"visualWalk");
    meeting.userNotes = in.records<UserNote>(u"userNotes");
    meeting.needsProcessing = in.optionalBoolean(u"needsProcessing").value_or(false);
    meeting.microphoneAudioFileURL = in.optionalFileUrl(u"microphoneAudioFileURL");
    // The offset has meaning only beside its file, so it is required just then; otherwise it stays
    // 0.0.
    if (meeting.microphoneAudioFileURL)
        meeting.microphoneStartSeconds = in.number(u"microphoneStartSeconds");
    // An absent key means no failed runs; a stored -3 is raised to 0.
    if (object.contains(u"processingFailures"))
        meeting.processingFailures = std::max(0, in.integer(u"processingFailures"));
    meeting.processingError = in.optionalString(u"processingError").value_or(QString());
    if (!in.ok())
        return RecordResult<Meeting>::failure(in.error());
    return meeting;
}

RecordResult<QJsonObject> Meeting::toJson() const
{
    JsonFields::Writer out;
    out.uuid(u"id", id);
    out.string(u"title", title);
    out.dateTime(u"date", date);
    out.number(u"duration", duration);
    if (audioFileURL)
        out.fileUrl(u"audioFileURL", *audioFileURL);
    out.records(u"transcriptSegments", transcriptSegments);
    if (summary)
        out.string(u"summary", *summary);
    if (briefSummary)
        out.string(u"briefSummary", *briefSummary);
    out.records(u"speakers", speakers);
    out.records(u"screenshots", screenshots);
    if (visualWalk)
        out.string(u"visualWalk", *visualWalk);
    out.records(u"userNotes", userNotes);
    if (needsProcessing)
        out.boolean(u"needsProcessing", true);
    if (microphoneAudioFileURL) {
        out.fileUrl(u"microphoneAudioFileURL", *microphoneAudioFileURL);
        out.number(u"microphoneStartSeconds", microphoneStartSeconds);
    }
    if (processingFailures > 0)
        out.integer(u"processingFailures", processingFailures);
    if (!processingError.isEmpty())
        out.string(u"processingError", processingError);
    return out.result();
}

} // namespace corvinta
