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
// files of the four recording names count, a recording with a held file (FileHold: the
// recorder of a running process writes it) is left out, and nothing is moved or removed. The audio of an
// orphan is its system working file (the microphone's beside it, to be mixed in), else its
// final file (a mix killed before it removed its sources may have left that one incomplete, so
// it never outranks the system track), else its microphone working file.
QList<OrphanedRecording> orphanedRecordings(const QString& folder, const QSet<QString>& namedStamps);

// Settles the working files after the mix of a system-sound recording, and says where the
// recording is now. A completed mix removes both: the final file holds it. Otherwise no file
// is lost: with both tracks on disk both stay as they are (the partial final file goes), to be
// mixed later; with one, the final name takes its CAF content. micPath empty: the recording had
// no microphone. A file that cannot be moved stays where it is, and the result names it there.
struct SettledFiles
{
    QString audio;      // the final file, or the working file that holds the recording
    QString microphone; // the microphone working file kept beside `audio`; empty when none
};
SettledFiles settleAfterMixdown(const QString& sysPath, const QString& micPath, const QString& finalPath,
                                bool mixCompleted);

} // namespace recordingfiles

} // namespace corvinta
