#include "RecordingFiles.h"

#include <QFile>
#include <QRegularExpression>

namespace corvinta {

namespace recordingfiles {

QString timeStamp(const QDateTime& startTime)
{
    QDateTime utc = startTime.toUTC();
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
    return match.hasMatch() ? match.captured(1) + match.captured(2) : QString();
}

void settleAfterMixdown(const QString& sysPath, const QString& micPath, const QString& finalPath,
                        bool mixCompleted)
{
    const bool haveSys = QFile::exists(sysPath);
    const bool haveMic = !micPath.isEmpty() && QFile::exists(micPath);
    if (mixCompleted) {
        if (haveSys)
            QFile::remove(sysPath);
        if (haveMic)
            QFile::remove(micPath);
        return;
    }
    const QString& keep = haveSys ? sysPath : (haveMic ? micPath : QString());
    if (keep.isEmpty())
        return;
    QFile::remove(finalPath);
    QFile::rename(keep, finalPath);
}

} // namespace recordingfiles

} // namespace corvinta
