#include "AudioImportFormats.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvinta {

QStringList AudioImportFormats::extensions()
{
    return {
        // MPEG-4 and QuickTime (AAC, ALAC), the recorder's own M4A among them
        QStringLiteral("m4a"),
        QStringLiteral("m4b"),
        QStringLiteral("mp4"),
        QStringLiteral("mov"),
        // raw streams
        QStringLiteral("mp3"),
        QStringLiteral("aac"),
        QStringLiteral("ac3"),
        QStringLiteral("flac"),
        // PCM containers, the recorder's own CAF among them
        QStringLiteral("wav"),
        QStringLiteral("aif"),
        QStringLiteral("aiff"),
        QStringLiteral("aifc"),
        QStringLiteral("caf"),
        QStringLiteral("au"),
        // Ogg, WebM and Matroska (Vorbis, Opus, FLAC)
        QStringLiteral("ogg"),
        QStringLiteral("oga"),
        QStringLiteral("opus"),
        QStringLiteral("webm"),
        QStringLiteral("mkv"),
        QStringLiteral("mka"),
        // Windows Media and WavPack
        QStringLiteral("wma"),
        QStringLiteral("wv"),
    };
}

QStringList AudioImportFormats::dialogNameFilters()
{
    QStringList patterns;
    for (const QString& extension : extensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return {QStringLiteral("Audio files (") + patterns.join(u' ') + u')', QStringLiteral("All files (*)")};
}

QString AudioImportFormats::dialogStartFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

} // namespace corvinta
