#include "MeetingStore.h"

#include "Log.h"
#include "RecordIds.h"
#include "RecordJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using corvinta::logLine;

namespace {
void log(const QString& text) { logLine(u"AppState", text); }

QString ensured(const QString& dir)
{
    QDir().mkpath(dir);
    return dir;
}

bool isInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty())
        return false;
    return canonicalPath.startsWith(canonicalFolder + u'/');
}
} // namespace

MeetingStore::MeetingStore(QString dataDirectory, QString documentsDirectory)
    : m_dataDirectory(std::move(dataDirectory)), m_documentsDirectory(std::move(documentsDirectory))
{
}

QString MeetingStore::dataDirectory() const { return ensured(m_dataDirectory); }
QString MeetingStore::meetingsDirectory() const { return ensured(m_dataDirectory + QStringLiteral("/meetings")); }

QString MeetingStore::screenshotsDirectory(const QUuid& meetingId) const
{
    return ensured(m_dataDirectory + QStringLiteral("/screenshots/") + uuidText(meetingId));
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
        log(QStringLiteral("Legacy migration failed (non-fatal): meetings.json was already migrated; left as it is"));
        return;
    }
    QFile file(legacy);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Legacy migration failed (non-fatal): ") + file.errorString());
        return;
    }
    const auto meetings = RecordJson::decodeMeetingList(file.readAll());
    file.close();
    if (!meetings) {
        log(QStringLiteral("Legacy migration failed (non-fatal): ") + meetings.error());
        return;
    }
    for (const Meeting& meeting : *meetings) {
        if (!QFile::exists(meetingFilePath(meeting.id)))
            saveMeeting(meeting);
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
            log(QStringLiteral("Failed to load meeting ") + kept[i] + QStringLiteral(": ") + results[i].error());
            m_unreadableMeetingFiles.insert(QFileInfo(paths[i]).fileName());
            continue;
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
        log(QStringLiteral("Failed to save meeting ") + uuidText(meeting.id) + QStringLiteral(": ") + bytes.error());
        return false;
    }
    const auto written = RecordJson::writeFileAtomically(path, *bytes);
    if (!written) {
        log(QStringLiteral("Failed to save meeting ") + uuidText(meeting.id) + QStringLiteral(": ") + written.error());
        return false;
    }
    return true;
}

std::optional<QList<QuickNote>> MeetingStore::loadNotes()
{
    QFile file(dataDirectory() + QStringLiteral("/notes.json"));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Failed to load notes: ") + file.errorString());
        return std::nullopt;
    }
    auto notes = RecordJson::decodeQuickNotes(file.readAll());
    if (!notes) {
        log(QStringLiteral("Failed to load notes: ") + notes.error());
        return std::nullopt;
    }
    return *notes;
}

bool MeetingStore::saveNotes(const QList<QuickNote>& notes)
{
    const auto bytes = RecordJson::encodeQuickNotes(notes);
    if (!bytes) {
        log(QStringLiteral("Failed to save notes: ") + bytes.error());
        return false;
    }
    const auto written = RecordJson::writeFileAtomically(dataDirectory() + QStringLiteral("/notes.json"), *bytes);
    if (!written) {
        log(QStringLiteral("Failed to save notes: ") + written.error());
        return false;
    }
    return true;
}

bool MeetingStore::isOwnAudioFile(const QString& path) const
{
    if (isInside(path, m_dataDirectory))
        return true;
    static const QRegularExpression copyName(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}_.+"));
    const QFileInfo info(path);
    return !m_documentsDirectory.isEmpty() && copyName.match(info.fileName()).hasMatch() &&
           QFileInfo(info.canonicalPath()).canonicalFilePath() == QFileInfo(m_documentsDirectory).canonicalFilePath();
}

void MeetingStore::deleteMeetingFiles(const Meeting& meeting)
{
    QFile::remove(meetingFilePath(meeting.id));
    if (meeting.audioFileURL && meeting.audioFileURL->isLocalFile()) {
        const QString audio = meeting.audioFileURL->toLocalFile();
        if (isOwnAudioFile(audio))
            QFile::remove(audio);
        else
            log(QStringLiteral("Kept audio file outside Corvinta's folders: ") + audio);
    }
    if (!meeting.screenshots.isEmpty())
        QDir(m_dataDirectory + QStringLiteral("/screenshots/") + uuidText(meeting.id)).removeRecursively();
}
