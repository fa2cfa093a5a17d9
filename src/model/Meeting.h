#pragma once
// One recorded or imported meeting: the record every subsystem shares. A plain value: copying
// it copies its lists. Identified by `id` (no equality is defined; look meetings up by id).
//
//   Meeting meeting(reservedId);
//   meeting.title = QStringLiteral("Weekly sync");
//   meeting.date = QDateTime::currentDateTimeUtc();
//   RecordResult<QByteArray> file = RecordJson::encodeMeeting(meeting);
#include "MeetingScreenshot.h"
#include "RecordResult.h"
#include "Speaker.h"
#include "TranscriptSegment.h"
#include "UserNote.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace corvinta {

struct Meeting
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(QUrl audioFileURL READ audioFile)
    Q_PROPERTY(QList<corvinta::TranscriptSegment> transcriptSegments READ transcriptSegmentList)
    Q_PROPERTY(QString summary READ summaryText)
    Q_PROPERTY(QString briefSummary READ briefSummaryText)
    Q_PROPERTY(QList<corvinta::Speaker> speakers READ speakerList)
    Q_PROPERTY(QList<corvinta::MeetingScreenshot> screenshots READ screenshotList)
    Q_PROPERTY(QString visualWalk READ visualWalkText)
    Q_PROPERTY(QList<corvinta::UserNote> userNotes READ userNoteList)
    Q_PROPERTY(QString fullTranscript READ fullTranscript)
    Q_PROPERTY(QString formattedDuration READ formattedDuration)
    Q_PROPERTY(bool needsProcessing MEMBER needsProcessing)
    Q_PROPERTY(bool processingFailed READ processingFailed)
    Q_PROPERTY(QString processingError MEMBER processingError)
public:
    Meeting() : id(QUuid::createUuid()) {} // a fresh id
    explicit Meeting(const QUuid& id_) : id(id_) {}

    QUuid id; // constant: names its file and screenshot folder
    QString title;
    QDateTime date;                              // when the meeting was processed
    double duration = 0.0;                       // seconds of recording
    std::optional<QUrl> audioFileURL;            // a local file URL
    QList<TranscriptSegment> transcriptSegments; // in time order
    std::optional<QString> summary;              // the meeting notes (Markdown subset)
    std::optional<QString> briefSummary;         // the executive summary
    QList<Speaker> speakers;                     // the speakers the segments refer to
    QList<MeetingScreenshot> screenshots;
    std::optional<QString> visualWalk; // the visual walk document
    QList<UserNote> userNotes;         // typed during the recording
    // Written at the stop (or import) before transcription and notes; processing clears it, and
    // a start queues every meeting still carrying it. Stored only while true, so files without
    // the key read as processed.
    bool needsProcessing = false;
    // A quit during a recording of the computer's sound keeps the microphone in its own file:
    // that file, and where its first sample lies relative to the first sample of
    // `audioFileURL` (seconds; negative when the microphone began first). The next start
    // mixes it into the meeting's audio and clears it. Stored only while set.
    std::optional<QUrl> microphoneAudioFileURL;
    double microphoneStartSeconds = 0.0;
    // The processing runs that failed in a row (the audio could not be transcribed, or a
    // microphone track could not be mixed in), and why the last one did. After the second the
    // meeting has failed: it is no longer processed or mixed at each start (needsProcessing is
    // cleared), the screens say so, and "Regenerate" tries again. Stored only while set.
    int processingFailures = 0;
    QString processingError;
    static constexpr int kProcessingAttempts = 2;

    QString idText() const;
    bool processingFailed() const { return processingFailures >= kProcessingAttempts; }
    // The optionals for QML: empty when absent.
    QUrl audioFile() const { return audioFileURL.value_or(QUrl()); }
    QString summaryText() const { return summary.value_or(QString()); }
    QString briefSummaryText() const { return briefSummary.value_or(QString()); }
    QString visualWalkText() const { return visualWalk.value_or(QString()); }
    // The lists for QML (read-only there).
    QList<TranscriptSegment> transcriptSegmentList() const { return transcriptSegments; }
    QList<Speaker> speakerList() const { return speakers; }
    QList<MeetingScreenshot> screenshotList() const { return screenshots; }
    QList<UserNote> userNoteList() const { return userNotes; }

    // Every segment's text in order, joined by one space (texts are not trimmed).
    QString fullTranscript() const;
    // "m:ss" of `duration`, without an hours field ("62:05").
    QString formattedDuration() const;

    // Fails when a required key is missing, null or of the wrong shape, also inside one of the
    // lists (one bad segment fails the whole meeting). The error names the key.
    static RecordResult<Meeting> fromJson(const QJsonObject& object);
    // Fails on a value the JSON form cannot hold (a float that is not finite, an invalid
    // date-time, a location that is not a local file).
    RecordResult<QJsonObject> toJson() const;
};

} // namespace corvinta
Q_DECLARE_METATYPE(corvinta::Meeting)
