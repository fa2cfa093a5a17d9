#pragma once
// What an export reads of one meeting, as plain values that may cross to a worker thread.
#include "Meeting.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvinta {

struct MeetingExportData
{
    struct Segment
    {
        QString text;
        double startTime = 0; // seconds from the start of the audio
        double endTime = 0;
    };
    struct Note
    {
        QString text;
        QDateTime timestamp; // when it was typed
    };
    struct Screenshot
    {
        double timestamp = 0; // seconds since the recording started
        QString imagePath;    // absolute path of the JPEG; the file may be missing
    };

    QString title;
    QDateTime date;
    QString formattedDuration; // "%d:%02d" of the meeting's length
    std::optional<QString> briefSummary;
    std::optional<QString> summary; // the Markdown notes
    std::optional<QString> visualWalk;
    QList<Segment> transcriptSegments;
    QList<Note> userNotes;
    QList<Screenshot> screenshots;
    // The meeting's own screenshot folder: the only place from which images are embedded.
    QString screenshotsDir;

    // Every segment's text in order, joined by single blanks.
    QString fullTranscript() const;

    // What an export reads of the meeting; images only from the given folder (normally
    // DataFolder::screenshots() of the meeting's id).
    static MeetingExportData from(const Meeting& meeting, const QString& screenshotsDir);
};

} // namespace corvinta
