#pragma once
// The application data folder's meeting and quick-note files:
//   <data>/meetings/<UUID>.json   one meeting each, indented JSON
//   <data>/notes.json             every quick note, compact JSON
//   <data>/screenshots/<UUID>/    a meeting's screenshots
//   <data>/meetings.json          the legacy single file, split once into meeting files
//
// Every file is written whole (a temporary file that takes the old one's place). A meeting
// file that cannot be read is logged and skipped at load, and never overwritten by a later
// save. Deletion removes only files Corvinta made: inside the data folder, or an imported
// audio copy in the Documents folder named by its UUID prefix.
//
// Failures are logged with the "[AppState]" prefix, never thrown. Any thread, one at a time.
#include "Meeting.h"
#include "QuickNote.h"

#include <QSet>
#include <QString>

#include <optional>

class MeetingStore {
public:
    MeetingStore(QString dataDirectory, QString documentsDirectory);

    QString dataDirectory() const;            // created on every call
    QString meetingsDirectory() const;        // created on every call
    QString screenshotsDirectory(const QUuid& meetingId) const; // created on every call
    QString meetingFilePath(const QUuid& meetingId) const;
    QString documentsDirectory() const { return m_documentsDirectory; }

    // Splits a legacy "meetings.json" into meeting files once, then moves it aside to
    // "meetings.json.migrated". Meeting files that already exist are left as they are.
    void migrateFromLegacyMeetingsJSON();

    // Every readable meeting file, newest first (stable for equal dates).
    QList<Meeting> loadMeetings();
    // False when writing failed or the file is one that could not be read at load.
    bool saveMeeting(const Meeting& meeting);

    // The quick notes in file order; none when the file is missing or unreadable.
    std::optional<QList<QuickNote>> loadNotes();
    bool saveNotes(const QList<QuickNote>& notes);

    // Removes the meeting's file, its audio file and (when it has screenshots) its screenshot
    // folder; failures are ignored.
    void deleteMeetingFiles(const Meeting& meeting);

    // Whether a file may be deleted as the audio of a meeting: inside the data folder, or a
    // UUID-prefixed copy directly in the Documents folder.
    bool isOwnAudioFile(const QString& path) const;

private:
    QString m_dataDirectory;
    QString m_documentsDirectory;
    QSet<QString> m_unreadableMeetingFiles;
};
