#pragma once
// The files made of records: one meeting per file, the quick-notes list, the legacy list of
// meetings, and the atomic write every JSON file goes through. Pure functions, any thread.
//
//   RecordResult<Meeting> meeting = RecordJson::readMeetingFile(path);
//   RecordResult<QByteArray> bytes = RecordJson::encodeMeeting(*meeting);
//   if (bytes) RecordJson::writeFileAtomically(path, *bytes);
#include "Meeting.h"
#include "QuickNote.h"
#include "RecordResult.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvinta {

namespace RecordJson {

// One meeting: a JSON object. Meeting files are written indented.
RecordResult<Meeting> decodeMeeting(const QByteArray& json);
RecordResult<QByteArray> encodeMeeting(const Meeting& meeting,
                                       QJsonDocument::JsonFormat format = QJsonDocument::Indented);

// A JSON array of meetings (the legacy single meetings file); one bad meeting fails it all.
RecordResult<QList<Meeting>> decodeMeetingList(const QByteArray& json);

// The quick-notes file: a compact JSON array of notes, in list order.
RecordResult<QList<QuickNote>> decodeQuickNotes(const QByteArray& json);
RecordResult<QByteArray> encodeQuickNotes(const QList<QuickNote>& notes);

// The largest meeting or notes file read (256 MB: hours of transcript are a few megabytes); a
// larger one is refused unread and left on disk as it is.
inline constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
// The reason given for a file above that size.
QString tooLargeText(qint64 bytes);

// Reads and decodes one meeting file; the error says whether reading or decoding failed.
RecordResult<Meeting> readMeetingFile(const QString& path);

// Reads and decodes many meeting files on the thread pool and returns the results in the order
// of `paths`. Blocks the caller until every file is done; each file fails or reads on its own.
QList<RecordResult<Meeting>> readMeetingFiles(const QStringList& paths);

// Writes the bytes to a temporary file beside `path` that then takes its place, so the old
// file stays whole when anything fails. Does not create missing folders.
RecordResult<void> writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace RecordJson

} // namespace corvinta
