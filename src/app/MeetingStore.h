#pragma once
// The application data folder's meeting and quick-note files:
//   <data>/meetings/<UUID>.json   one meeting each, indented JSON
//   <data>/notes.json             every quick note, compact JSON
//   <data>/screenshots/<UUID>/    a meeting's screenshots
//   <data>/meetings.json          the legacy single file, split once into meeting files
//
// Every file is written whole (a temporary file that takes the old one's place). A meeting
// file that cannot be read is logged and skipped at load, and never overwritten by a later
// save; an unreadable notes file is moved aside ("notes.json.corrupt") before anything writes
// a new one. A meeting file not named by its meeting's upper-case id takes that name at load,
// or is left alone when another file already holds the id: one file per meeting. Deletion
// removes only the meeting's own files: its meeting file, its screenshot folder, and its audio
// when that is a recording in the "recordings" folder or an imported copy in the Documents
// folder that no other meeting uses.
//
// Failures are logged with the "[AppState]" prefix, never thrown. Any thread, one at a time.
#include "DataFolder.h"
#include "Meeting.h"
#include "QuickNote.h"

#include <QSet>
#include <QString>
#include <optional>

namespace corvinta {

class MeetingStore
{
public:
    MeetingStore(corvinta::DataFolder dataFolder, QString documentsDirectory);

    const corvinta::DataFolder& dataFolder() const { return m_dataFolder; }
    QString dataDirectory() const;                              // created on every call
    QString meetingsDirectory() const;                          // created on every call
    QString screenshotsDirectory(const QUuid& meetingId) const; // created on every call
    // The same folder for reading, not created: a meeting without screenshots has none.
    QString screenshotsPath(const QUuid& meetingId) const { return m_dataFolder.screenshots(meetingId); }
    QString meetingFilePath(const QUuid& meetingId) const;
    QString documentsDirectory() const { return m_documentsDirectory; }

    // Splits a legacy "meetings.json" into meeting files once, then moves it aside to
    // "meetings.json.migrated" — only when every meeting in it is on disk, so a failed write is
    // tried again at the next start. Meeting files that already exist are left as they are.
    void migrateFromLegacyMeetingsJSON();

    // Every readable meeting file, newest first (stable for equal dates).
    QList<Meeting> loadMeetings();
    // False when writing failed or the file is one that could not be read at load.
    bool saveMeeting(const Meeting& meeting);

    // The quick notes in file order; none when the file is missing or unreadable. An unreadable
    // file is moved aside; when that fails, or the file is too large to read, saveNotes()
    // refuses to write over it for this run (notesWritesBlocked()).
    std::optional<QList<QuickNote>> loadNotes();
    // False when writing failed or was refused.
    bool saveNotes(const QList<QuickNote>& notes);
    bool notesWritesBlocked() const { return m_notesWritesBlocked; }

    // Removes the meeting's file, its own audio files (its audio and a microphone track kept
    // apart, with the other files of the same recording beside them, also while its final file
    // is not written yet) and its screenshot folder (when it has screenshots; without, only an
    // empty one); failures are ignored.
    // `audioOfOtherMeetings`: the local paths of the audio files the other meetings use, which
    // are never deleted.
    void deleteMeetingFiles(const Meeting& meeting, const QSet<QString>& audioOfOtherMeetings = {});

    // The stamps of the recordings that the meeting files which could not be read at load
    // mention: those recordings belong to the meetings in them, whatever else is wrong there.
    QSet<QString> recordingStampsOfUnreadableFiles() const;

    // Whether a file may be deleted as a meeting's audio: a recording directly in the
    // "recordings" folder, or a UUID-prefixed copy directly in the Documents folder.
    bool isOwnAudioFile(const QString& path) const;
    // Whether a path, present or not, names a recording directly in the "recordings" folder.
    bool isRecordingName(const QString& path) const;

private:
    void keepUnreadableNotesAside(const QString& path);
    // Removes a meeting's screenshot folder when it lies inside the data folder; a link in its
    // place is removed itself, never followed.
    void removeScreenshotFolder(const QString& folder) const;

    corvinta::DataFolder m_dataFolder;
    QString m_documentsDirectory;
    QSet<QString> m_unreadableMeetingFiles;
    bool m_notesWritesBlocked = false;
};

} // namespace corvinta
