#include "MeetingStore.h"

#include "Log.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace corvinta {

namespace {
void log(const QString& text)
{
    logLine(u"AppState", text);
}

QString ensured(const QString& dir)
{
    QDir().mkpath(dir);
    return dir;
}

} // namespace

MeetingStore::MeetingStore(corvinta::DataFolder dataFolder, QString documentsDirectory)
    : m_dataFolder(std::move(dataFolder)), m_documentsDirectory(std::move(documentsDirectory))
{
}

QString MeetingStore::dataDirectory() const
{
    return ensured(m_dataFolder.root());
}
QString MeetingStore::meetingsDirectory() const
{
    return ensured(m_dataFolder.meetings());
}

QString MeetingStore::screenshotsDirectory(const QUuid& meetingId) const
{
    return ensured(m_dataFolder.screenshots(meetingId));
}

QString MeetingStore::meetingFilePath(const QUuid& meetingId) const
{
    return meetingsDirectory() + u'/' + uuidText(meetingId) + QStringLiteral(".json");
}

void MeetingStore::migrateFromLegacyMeetingsJSON()
{
    const QString legacy = dataDirectory() + QStringLiteral("/meetings.json");
    const QString migrated = legacy + QStringLiteral(".migrated");
    if (!QFile::exists(legacy))
        return;
    // A legacy file left behind by an earlier migration whose move failed has been split
    // already: its meetings may have changed since, so it is not split again.
    if (QFile::exists(migrated)) {
        log(QStringLiteral(
            "Legacy migration failed (non-fatal): meetings.json was already migrated; left as it is"));
        return;
    }
    QFile file(legacy);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Legacy migration failed (non-fatal): ") + file.errorString());
        return;
    }
    if (file.size() > RecordJson::kMaxFileBytes) {
        log(QStringLiteral("Legacy migration failed (non-fatal): ") + RecordJson::tooLargeText(file.size()));
        return;
    }
    const auto meetings = RecordJson::decodeMeetingList(file.readAll());
    file.close();
    if (!meetings) {
        log(QStringLiteral("Legacy migration failed (non-fatal): ") + meetings.error());
        return;
    }
    int failed = 0;
    for (const Meeting& meeting : *meetings) {
        if (!QFileInfo(meetingFilePath(meeting.id)).isFile() && !saveMeeting(meeting))
            ++failed;
    }
    // The legacy file is the only copy of a meeting whose own file could not be written.
    if (failed > 0) {
        log(QStringLiteral("Legacy migration failed (non-fatal): ") + QString::number(failed) +
            QStringLiteral(" meeting(s) could not be written; meetings.json stays for the next start"));
        return;
    }
    if (!QFile::rename(legacy, migrated)) {
        // Leave a copy under the migrated name, so the next start knows the split was done.
        if (!QFile::copy(legacy, migrated) || !QFile::remove(legacy)) {
            log(QStringLiteral("Legacy migration failed (non-fatal): could not move meetings.json to "
                               "meetings.json.migrated"));
            if (!QFile::exists(migrated))
                return;
        }
    }
    log(QStringLiteral("Migrated ") + QString::number(meetings->size()) +
        QStringLiteral(" meeting(s) from legacy meetings.json"));
}

QList<Meeting> MeetingStore::loadMeetings()
{
    QDir dir(meetingsDirectory());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList paths;
    QStringList kept;
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() == u"json") {
            kept << name;
            paths << dir.filePath(name);
        }
    }
    const QList<RecordResult<Meeting>> results = RecordJson::readMeetingFiles(paths);
    QList<Meeting> meetings;
    meetings.reserve(results.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (!results[i]) {
            log(QStringLiteral("Failed to load meeting ") + kept[i] + QStringLiteral(": ") +
                results[i].error());
            m_unreadableMeetingFiles.insert(QFileInfo(paths[i]).fileName());
            continue;
        }
        const QString canonical = meetingFilePath(results[i]->id);
        if (QFileInfo(paths[i]).fileName() != QFileInfo(canonical).fileName()) {
            // Saves and deletion use the canonical name: a second name would leave two files
            // for one meeting, and a deleted meeting would come back from the other.
            if (QFileInfo(canonical).exists()) {
                log(QStringLiteral("Failed to load meeting ") + kept[i] + QStringLiteral(": the file ") +
                    QFileInfo(canonical).fileName() + QStringLiteral(" holds the same meeting"));
                continue;
            }
            if (!QFile::rename(paths[i], canonical)) {
                log(QStringLiteral("Failed to load meeting ") + kept[i] +
                    QStringLiteral(": could not rename it to ") + QFileInfo(canonical).fileName());
                continue;
            }
            log(QStringLiteral("Renamed meeting file ") + kept[i] + QStringLiteral(" to ") +
                QFileInfo(canonical).fileName());
        }
        meetings.append(*results[i]);
    }
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date > b.date; });
    return meetings;
}

bool MeetingStore::saveMeeting(const Meeting& meeting)
{
    const QString path = meetingFilePath(meeting.id);
    const QString name = QFileInfo(path).fileName();
    if (m_unreadableMeetingFiles.contains(name)) {
        log(QStringLiteral("Failed to save meeting ") + uuidText(meeting.id) +
            QStringLiteral(": its file could not be read at start and is kept as it is"));
        return false;
    }
    const auto bytes = RecordJson::encodeMeeting(meeting);
    if (!bytes) {
        log(QStringLiteral("Failed to save meeting ") + uuidText(meeting.id) + QStringLiteral(": ") +
            bytes.error());
        return false;
    }
    const auto written = RecordJson::writeFileAtomically(path, *bytes);
    if (!written) {
        log(QStringLiteral("Failed to save meeting ") + uuidText(meeting.id) + QStringLiteral(": ") +
            written.error());
        return false;
    }
    return true;
}

std::optional<QList<QuickNote>> MeetingStore::loadNotes()
{
    const QString path = dataDirectory() + QStringLiteral("/notes.json");
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Failed to load notes: ") + file.errorString());
        keepUnreadableNotesAside(path);
        return std::nullopt;
    }
    if (file.size() > RecordJson::kMaxFileBytes) {
        log(QStringLiteral("Failed to load notes: ") + RecordJson::tooLargeText(file.size()));
        m_notesWritesBlocked = true;
        return std::nullopt;
    }
    auto notes = RecordJson::decodeQuickNotes(file.readAll());
    file.close();
    if (!notes) {
        log(QStringLiteral("Failed to load notes: ") + notes.error());
        keepUnreadableNotesAside(path);
        return std::nullopt;
    }
    return *notes;
}

void MeetingStore::keepUnreadableNotesAside(const QString& path)
{
    QString target = path + QStringLiteral(".corrupt");
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QStringLiteral(".corrupt.") + QString::number(n);
    if (!QFileInfo::exists(target) && QFile::rename(path, target)) {
        log(QStringLiteral("Unreadable notes file kept as ") + QFileInfo(target).fileName());
        return;
    }
    m_notesWritesBlocked = true;
    log(QStringLiteral(
        "Unreadable notes file could not be moved aside; quick notes will not be saved this run"));
}

bool MeetingStore::saveNotes(const QList<QuickNote>& notes)
{
    if (m_notesWritesBlocked) {
        log(QStringLiteral(
            "Failed to save notes: notes.json could not be read at start and is kept as it is"));
        return false;
    }
    const auto bytes = RecordJson::encodeQuickNotes(notes);
    if (!bytes) {
        log(QStringLiteral("Failed to save notes: ") + bytes.error());
        return false;
    }
    const auto written =
        RecordJson::writeFileAtomically(dataDirectory() + QStringLiteral("/notes.json"), *bytes);
    if (!written) {
        log(QStringLiteral("Failed to save notes: ") + written.error());
        return false;
    }
    return true;
}

QSet<QString> MeetingStore::recordingStampsOfUnreadableFiles() const
{
    static const QRegularExpression recording(
        QStringLiteral("(?:meeting_|\\.tmp_sys_|\\.tmp_mic_)(\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2}Z)"));
    // Far above any meeting file; a larger one is not read here either.
    constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    QSet<QString> stamps;
    const QDir dir(meetingsDirectory());
    for (const QString& name : m_unreadableMeetingFiles) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.read(kMaxBytes));
        for (auto it = recording.globalMatch(text); it.hasNext();)
            stamps.insert(it.next().captured(1));
    }
    return stamps;
}

namespace {
const QRegularExpression& recordingNamePattern()
{
    static const QRegularExpression name(
        QStringLiteral("^(meeting_|\\.tmp_sys_|\\.tmp_mic_)[^/]+\\.(m4a|caf)$"));
    return name;
}
} // namespace

bool MeetingStore::isRecordingName(const QString& path) const
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return recordingNamePattern().match(info.fileName()).hasMatch() && !folder.isEmpty() &&
           folder == QFileInfo(m_dataFolder.recordings()).canonicalFilePath();
}

bool MeetingStore::isOwnAudioFile(const QString& path) const
{
    const QRegularExpression& recordingName = recordingNamePattern();
    static const QRegularExpression copyName(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}_.+"));
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const auto same = [&](const QString& dir) {
        return !dir.isEmpty() && !folder.isEmpty() && folder == QFileInfo(dir).canonicalFilePath();
    };
    if (same(m_dataFolder.recordings()) && recordingName.match(info.fileName()).hasMatch())
        return true;
    return same(m_documentsDirectory) && copyName.match(info.fileName()).hasMatch();
}

void MeetingStore::deleteMeetingFiles(const Meeting& meeting, const QSet<QString>& audioOfOtherMeetings)
{
    QFile::remove(meetingFilePath(meeting.id));
    const auto shared = [&](const QString& audio) {
        const QString canonical = QFileInfo(audio).canonicalFilePath();
        bool used = audioOfOtherMeetings.contains(audio);
        for (const QString& other : audioOfOtherMeetings)
            used = used || (!canonical.isEmpty() && QFileInfo(other).canonicalFilePath() == canonical);
        return used;
    };
    for (const std::optional<QUrl>& file : {meeting.audioFileURL, meeting.microphoneAudioFileURL}) {
        if (!file || !file->isLocalFile())
            continue;
        const QString audio = file->toLocalFile();
        const QFileInfo info(audio);
        if (!info.exists() && !info.isSymLink()) {
            // Not written yet (a stop still mixing makes the final file last): the working files
            // of the same recording go all the same, the final one once the stop has ended.
            if (!isRecordingName(audio) || shared(audio))
                continue;
        } else if (!isOwnAudioFile(audio) || shared(audio)) {
            log(QStringLiteral("Kept audio file that is not this meeting's own recording: ") + audio);
            continue;
        } else {
            QFile::remove(audio);
        }
        // The other files of the same recording (a working file a failed or killed mix left
        // beside the final one) go with it; left behind, the next start would take them for a
        // recording that no meeting holds and bring it back.
        const QString stamp = recordingfiles::timeStampOf(info.fileName());
        if (stamp.isEmpty())
            continue;
        for (const QString& name :
             {recordingfiles::finalFileName(stamp, true), recordingfiles::finalFileName(stamp, false),
              recordingfiles::systemWorkingFileName(stamp),
              recordingfiles::microphoneWorkingFileName(stamp)}) {
            const QString sibling = info.absolutePath() + u'/' + name;
            if (sibling != audio && isOwnAudioFile(sibling) && !shared(sibling))
                QFile::remove(sibling);
        }
    }
    // An empty location would be the working folder. A meeting without screenshots may still
    // have been given an empty folder (an earlier run made one for every export); anything in
    // it is not the meeting's, and is kept.
    const QString shots = m_dataFolder.screenshots(meeting.id);
    if (shots.isEmpty())
        return;
    if (!meeting.screenshots.isEmpty())
        removeScreenshotFolder(shots);
    else
        QDir().rmdir(shots);
}

void MeetingStore::removeScreenshotFolder(const QString& folder) const
{
    const QFileInfo info(folder);
    // A link in the folder's place goes itself: what it points to is not ours.
    if (info.isSymLink()) {
        log(QStringLiteral("Removed the link in place of a screenshot folder, not what it points to: ") +
            folder);
        QFile::remove(folder);
        return;
    }
    if (!info.isDir())
        return;
    // The folder must really lie inside the data folder (the screenshots folder itself could be
    // a link to somewhere else). Links further down are removed, never followed
    // (QDir::removeRecursively).
    const QString root = QFileInfo(m_dataFolder.root()).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + u'/')) {
        log(QStringLiteral("Kept a screenshot folder that lies outside the data folder: ") + folder);
        return;
    }
    QDir(canonical).removeRecursively();
}

} // namespace corvinta
