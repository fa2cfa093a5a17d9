#pragma once
// Audio files for the speech tests, made at test time with the ffmpeg program.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvinta::test {

// Runs ffmpeg with the given arguments (after -y -loglevel error); true when it succeeded.
inline bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                              QStringLiteral("error")} +
                      arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Converts source into target; the codec follows from target's extension (CAF is PCM, as the
// recorder writes it; M4A is AAC).
inline bool convertAudio(const QString& source, const QString& target)
{
    QStringList args{QStringLiteral("-i"), source};
    if (target.endsWith(QStringLiteral(".caf")))
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    else if (target.endsWith(QStringLiteral(".m4a")))
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << target;
    return runFfmpeg(args);
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The four kinds of bad input: a text file named .m4a, a truncated M4A, a zero-length file and
// a missing file. Returns the paths, made below dir from a good M4A.
struct BadInputs
{
    QString textNamedM4a, truncatedM4a, zeroLength, missing;
};

inline BadInputs makeBadInputs(const QString& dir, const QString& goodM4a)
{
    BadInputs bad{dir + QStringLiteral("/notes.m4a"), dir + QStringLiteral("/truncated.m4a"),
                  dir + QStringLiteral("/empty.m4a"), dir + QStringLiteral("/missing.m4a")};
    writeBytes(bad.textNamedM4a, QByteArrayLiteral("These are meeting notes, not audio.\n"));
    QFile good(goodM4a);
    if (good.open(QIODevice::ReadOnly))
        writeBytes(bad.truncatedM4a, good.read(good.size() / 3));
    writeBytes(bad.zeroLength, QByteArray());
    QFile::remove(bad.missing);
    return bad;
}

} // namespace corvinta::test
