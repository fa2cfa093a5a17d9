#pragma once
// How recordings are named in the data folder's "recordings" folder (DataFolder::recordings()):
//   <data folder>/recordings/meeting_2026-12-15T09-05-07Z.m4a   (system sound + microphone)
//   <data folder>/recordings/meeting_2026-12-15T09-05-07Z.caf   (microphone only)
//   .tmp_sys_<stamp>.caf and .tmp_mic_<stamp>.caf: the hidden working files of a system-sound recording
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace corvinta {

namespace recordingfiles {

// The start time in UTC as ISO-8601 with every ":" replaced by "-": "2026-12-15T09-05-07Z".
QString timeStamp(const QDateTime& startTime);

QString finalFileName(const QString& stamp, bool mixed); // mixed: ".m4a", otherwise ".caf"
QString systemWorkingFileName(const QString& stamp);
QString microphoneWorkingFileName(const QString& stamp);
// The time stamp in the name of one of those files; empty for any other name.
QString timeStampOf(const QString& fileName);

// The start time a stamp of timeStamp() stands for (UTC); invalid for any other text.
QDateTime startTimeOf(const QString& stamp);

// A recording in the folder that no meeting names: what a crash, a kill or a power cut during a
// recording leaves (the working files of the computer's sound, or a microphone recording
// written straight to its final name), or a stop whose meeting never reached the disk.
struct OrphanedRecording
{
    QString stamp;
    QString audioPath;      // see orphanedRecordings()
    QString microphonePath; // the microphone working file when the system one is there too
};

// The recordings directly in `folder` whose stamp is not in `namedStamps`, oldest first; only
// files of the four recording names count, and nothing is moved or removed. The audio of an
// orphan is its system working file (the microphone's beside it, to be mixed in), else its
// final file (a mix killed before it removed its sources may have left that one incomplete, so
// it never outranks the system track), else its microphone working file.
QList<OrphanedRecording> orphanedRecordings(const QString& folder, const QSet<QString>& namedStamps);

// Settles the working files after the mix of a system-sound recording. A completed mix
// removes both. Otherwise the final name takes the system recording's CAF content (or, when
// no system sound was recorded, the microphone's), and a microphone recording that did not
// take the final name stays on disk beside it: no fallback deletes a recording.
// micPath empty: the recording had no microphone. Failures to move or remove are ignored.
void settleAfterMixdown(const QString& sysPath, const QString& micPath, const QString& finalPath,
                        bool mixCompleted);

} // namespace recordingfiles

} // namespace corvinta
