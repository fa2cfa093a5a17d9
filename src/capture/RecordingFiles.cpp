/*
 * Builds and reads the file names that tie a recording's files together by one UTC time stamp,
 * finds recordings left over in a folder, and decides which files stay after a mix. The name
 * builders and timeStampOf() have to agree: the orphan search reads the stamp out of a name, then
 * rebuilds the names from that stamp to tell which kind of file it has. The search only reports,
 * while settleAfterMixdown() deletes and renames files.
 */
#include "RecordingFiles.h"

#include "FileHold.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace corvinta {

namespace recordingfiles {

QString timeStamp(const QDateTime& startTime)
{
    QDateTime utc = startTime.toUTC();
    // Fractions of a second are cut, not rounded: 09:05:07.900 becomes 09-05-07.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString finalFileName(const QString& stamp, bool mixed)
{
    return QStringLiteral("meeting_") + stamp + (mixed ? QStringLiteral(".m4a") : QStringLiteral(".caf"));
}

QString systemWorkingFileName(const QString& stamp)
{
    return QStringLiteral(".tmp_sys_") + stamp + QStringLiteral(".caf");
}

QString microphoneWorkingFileName(const QString& stamp)
{
    return QStringLiteral(".tmp_mic_") + stamp + QStringLiteral(".caf");
}

QString timeStampOf(const QString& fileName)
{
    static const QRegularExpression name(
        QStringLiteral("^(?:meeting_(.+)\\.(?:m4a|caf)|\\.tmp_(?:sys|mic)_(.+)\\.caf)$"));
    const QRegularExpressionMatch match = name.match(fileName);
    // Only one alternative can match and the other one's group reads as empty, so the sum is the
    // one stamp.
    return match.hasMatch() ? match.captured(1) + match.captured(2) : QString();
}

QDateTime startTimeOf(const QString& stamp)
{
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2})-(\\d{2})-(\\d{2})Z$"));
    const QRegularExpressionMatch match = shape.match(stamp);
    if (!match.hasMatch())
        return {};
    // Only the hyphens of the time turn back into colons; those of the date stay. Digits out of
    // range, such as month 13, pass the shape but give an invalid QDateTime here.
    const QString iso = match.captured(1) + u'T' + match.captured(2) + u':' + match.captured(3) + u':' +
                        match.captured(4) + u'Z';
    return QDateTime::fromString(iso, Qt::ISODate);
}

QList<OrphanedRecording> orphanedRecordings(const QString& folder, const QSet<QString>& namedStamps)
{
    struct Found
    {
        QString system, microphone, mixed, microphoneOnly;
        bool held = false; // a file of it is being written (a live recording, its stop)
    };
    // Keyed by stamp: the stamps sort as their times do.
    QMap<QString, Found> byStamp;
    const QDir dir(folder);
    // QDir::Hidden is needed for the working files, whose names begin with a dot.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString stamp = timeStampOf(name);
        if (stamp.isEmpty() || namedStamps.contains(stamp) || !startTimeOf(stamp).isValid())
            continue;
        Found& found = byStamp[stamp];
        const QString path = dir.filePath(name);
        // One held file marks the whole recording, whichever of its files is listed first.
        found.held = found.held || FileHold::isHeld(path);
        if (name == systemWorkingFileName(stamp))
            found.system = path;
        else if (name == microphoneWorkingFileName(stamp))
            found.microphone = path;
        else if (name == finalFileName(stamp, true))
            found.mixed = path;
        else
            found.microphoneOnly = path;
    }
    QList<OrphanedRecording> orphans;
    for (auto it = byStamp.cbegin(); it != byStamp.cend(); ++it) {
        const Found& found = it.value();
        if (found.held)
            continue;
        OrphanedRecording orphan;
        orphan.stamp = it.key();
        if (!found.system.isEmpty()) {
            orphan.audioPath = found.system;
            orphan.microphonePath = found.microphone;
        } else if (!found.mixed.isEmpty()) {
            orphan.audioPath = found.mixed;
        } else if (!found.microphoneOnly.isEmpty()) {
            orphan.audioPath = found.microphoneOnly;
        } else {
            orphan.audioPath = found.microphone;
        }
        orphans.append(orphan);
    }
    return orphans;
}

SettledFiles settleAfterMixdown(const QString& sysPath, const QString& micPath, const QString& finalPath,
                                bool mixCompleted)
{
    const bool haveSys = QFile::exists(sysPath);
    const bool haveMic = !micPath.isEmpty() && QFile::exists(micPath);
    if (mixCompleted) {
        if (haveSys)
            QFile::remove(sysPath);
        if (haveMic)
            QFile::remove(micPath);
        return {finalPath, {}};
    }
    if (haveSys && haveMic) {
        QFile::remove(finalPath);
        return {sysPath, micPath};
    }
    const QString& keep = haveSys ? sysPath : (haveMic ? micPath : QString());
    // Neither track is on disk: the final path is returned without a look at whether it exists.
    if (keep.isEmpty())
        return {finalPath, {}};
    // QFile::rename() does not overwrite, so a partial final file has to go first.
    QFile::remove(finalPath);
    if (!QFile::rename(keep, finalPath))
        return {keep, {}};
    return {finalPath, {}};
}

} // namespace recordingfiles

} // namespace corvinta
