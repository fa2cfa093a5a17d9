// The application state's library: the meeting and quick-note lists, their files, and deletion.
#include "AppEnvironment.h"
#include "AppState.h"
#include "Log.h"
#include "Navigation.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "RecordingFiles.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <qcorotimer.h>

// --- storage -------------------------------------------------------------------------------

namespace corvinta {

// Swaps the whole list through setMeetings, so meetingsChanged fires once for the load and nothing
// is written back.
void AppState::loadMeetings()
{
    setMeetings(m_store.loadMeetings());
}

void AppState::loadNotes()
{
    // No value from the store leaves the list already in memory untouched, and notesChanged stays
    // silent.
    if (auto notes = m_store.loadNotes())
        setNotes(std::move(*notes));
}

// A failed write is remembered by id in m_unsavedMeetings, and each later call, for whichever
// meeting, retries what is in that set.
void AppState::saveMeeting(const Meeting& meeting)
{
    const bool saved = m_store.saveMeeting(meeting);
    if (saved)
        m_unsavedMeetings.remove(meeting.id);
    else
        m_unsavedMeetings.insert(meeting.id);
    // What could not be written before is tried again with every change.
    const QSet<QUuid> unsaved = m_unsavedMeetings;
    // Walks a copy, because ids are removed from the member set on the way. The meeting just tried
    // is skipped, so it is not written twice in one call.
    for (const QUuid& id : unsaved) {
        if (id == meeting.id)
            continue;
        const int i = indexOfMeeting(id);
        // A meeting no longer in the list has nothing left to write, so its id is dropped. The
        // index test comes first and keeps a negative index away from meetings().
        if (i < 0 || m_store.saveMeeting(meetings()[i]))
            m_unsavedMeetings.remove(id);
    }
    // The message goes only when neither meetings nor notes are outstanding. If A failed earlier,
    // B saves now and A's retry fails again, neither branch runs and the message about A stays.
    if (m_unsavedMeetings.isEmpty() && !m_notesUnsaved)
        setStorageErrorMessage(QString());
    else if (!saved)
        setStorageErrorMessage(QStringLiteral("\u201C") + meeting.title +
                               QStringLiteral("\u201D could not be saved. Corvinta tries again with the next "
                                              "change; check that the disk has room."));
}

void AppState::setStorageErrorMessage(const QString& message)
{
    if (m_storageErrorMessage == message)
        return;
    m_storageErrorMessage = message;
    Q_EMIT storageErrorMessageChanged();
}

void AppState::saveNotes()
{
    // The whole list is written each time, so the next change of a note tries again.
    m_notesUnsaved = !m_store.saveNotes(notes());
    // Saved notes alone do not clear the message: it may still speak of a meeting waiting in
    // m_unsavedMeetings.
    if (!m_notesUnsaved) {
        if (m_unsavedMeetings.isEmpty())
            setStorageErrorMessage(QString());
    } else if (m_store.notesWritesBlocked()) {
        setStorageErrorMessage(QStringLiteral(
            "Your quick notes can't be saved: notes.json could not be read when Corvinta started and is "
            "left as it is, so notes added or changed now are lost when Corvinta quits."));
    } else {
        setStorageErrorMessage(
            QStringLiteral("Your quick notes could not be saved. Corvinta tries again with the "
                           "next change; check that the disk has room."));
    }
}

void AppState::setMeetings(QList<Meeting> meetings)
{
    m_meetingModel->reset(std::move(meetings));
    Q_EMIT meetingsChanged();
}

void AppState::insertMeeting(const Meeting& meeting)
{
    m_meetingModel->prepend(meeting);
    Q_EMIT meetingsChanged();
}

// Changes only the list in memory; callers that want the change on disk follow it with
// saveMeeting.
void AppState::replaceMeeting(const Meeting& meeting)
{
    if (m_meetingModel->replace(meeting))
        Q_EMIT meetingsChanged();
}

// Negative when the id is not in the list. An index holds only until the list changes, so the
// coroutines look the id up again after each wait before they write a meeting back.
int AppState::indexOfMeeting(const QUuid& id) const
{
    return m_meetingModel->indexOf(id);
}

// Text that is no id, or an id not in the list, yields a meeting with a null id instead of an
// error.
Meeting AppState::meetingById(const QString& meetingId) const
{
    const auto id = parseUuidText(meetingId);
    const int i = id ? indexOfMeeting(*id) : -1;
    return i < 0 ? Meeting(QUuid()) : meetings()[i];
}

void AppState::setNotes(QList<QuickNote> notes)
{
    m_noteModel->reset(std::move(notes));
    Q_EMIT notesChanged();
}

void AppState::updateNote(const QString& noteId, const std::function<void(QuickNote&)>& change)
{
    const auto id = parseUuidText(noteId);
    // An unreadable or unknown id ends here, with no signal and no write.
    if (id && m_noteModel->update(*id, change)) {
        Q_EMIT notesChanged();
        saveNotes();
    }
}

void AppState::addNote(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    QuickNote note;
    note.text = trimmed;
    note.date = QDateTime::currentDateTimeUtc();
    note.meetingId = m_pendingMeetingId;
    note.isPinned = false;
    // New notes go to the front of the list.
    m_noteModel->prepend(note);
    Q_EMIT notesChanged();
    saveNotes();
}

// Only the id of the note is read, which is why deleteNoteById can pass a bare probe. The list is
// written even when nothing was removed.
void AppState::deleteNote(const QuickNote& note)
{
    if (m_noteModel->remove(note.id))
        Q_EMIT notesChanged();
    saveNotes();
}

void AppState::deleteNoteById(const QString& noteId)
{
    if (const auto id = parseUuidText(noteId)) {
        QuickNote probe(*id);
        deleteNote(probe);
    }
}

void AppState::updateNoteText(const QString& noteId, const QString& text)
{
    // Stored as given: unlike addNote, this neither trims the text nor turns down an empty one.
    updateNote(noteId, [&text](QuickNote& n) { n.text = text; });
}

void AppState::setNotePinned(const QString& noteId, bool pinned)
{
    updateNote(noteId, [pinned](QuickNote& n) { n.isPinned = pinned; });
}

void AppState::addUserNote(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A note typed while no recording runs would otherwise travel into the next one.
    if (trimmed.isEmpty() || !m_isRecording)
        return;
    UserNote note;
    note.text = trimmed;
    note.timestamp = QDateTime::currentDateTimeUtc();
    QList<UserNote> notes = m_pendingUserNotes;
    notes.append(note);
    setPendingUserNotes(notes);
}

// --- deletion ---------------------------------------------------------------------------

QSet<QString> AppState::audioOfMeetingsOtherThan(const QUuid& meetingId) const
{
    // Local paths of both tracks of the other meetings, handed to the store when a meeting's files
    // are deleted. Missing and non-local URLs are left out.
    QSet<QString> audio;
    for (const Meeting& m : meetings())
        for (const std::optional<QUrl>& file : {m.audioFileURL, m.microphoneAudioFileURL})
            if (m.id != meetingId && file && file->isLocalFile())
                audio.insert(file->toLocalFile());
    return audio;
}

// Jobs for the meeting are not cancelled here: processAudio looks the id up when it starts and
// again before storing its result, and gives up once it is gone. An id left in m_unsavedMeetings
// is dropped by the next saveMeeting.
void AppState::deleteMeeting(Meeting meeting)
{
    // `meeting` is a copy: a reference into the list would dangle once the list is replaced.
    const QSet<QString> audioOfOthers = audioOfMeetingsOtherThan(meeting.id);
    if (m_meetingModel->remove(meeting.id))
        Q_EMIT meetingsChanged();
    // Otherwise the selection would go on naming a meeting that has left the list.
    if (m_navigation->selectedMeetingId() == meeting.id)
        m_navigation->setSelectedMeetingId(std::nullopt);
    m_store.deleteMeetingFiles(meeting, audioOfOthers);
    m_ragService->deleteMeeting(meeting.id);
}

void AppState::deleteMeetingById(const QString& meetingId)
{
    const auto id = parseUuidText(meetingId);
    // Unreadable text becomes -1, the same path as an unknown id, and nothing is deleted.
    const int i = id ? indexOfMeeting(*id) : -1;
    if (i >= 0)
        deleteMeeting(meetings()[i]);
}

} // namespace corvinta
