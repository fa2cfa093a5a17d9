#pragma once
// Zip archives for download tests, made with the system zip tool.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <utility>

namespace corvinta::test {

// A zip of name → content pairs; `stored` keeps the entries uncompressed, so their bytes can be
// found (and damaged) in the archive.
inline QByteArray makeZip(const QList<std::pair<QString, QByteArray>>& files, bool stored = false)
{
    QTemporaryDir dir;
    QStringList names;
    for (const auto& [name, content] : files) {
        QDir().mkpath(QFileInfo(dir.path() + u'/' + name).absolutePath());
        QFile f(dir.path() + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        names << name;
    }
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    QStringList args{QStringLiteral("-q"), QStringLiteral("-r")};
    if (stored)
        args << QStringLiteral("-0");
    zip.start(QStringLiteral("zip"), args + QStringList{QStringLiteral("out.zip")} + names);
    zip.waitForFinished();
    QFile out(dir.path() + QStringLiteral("/out.zip"));
    out.open(QIODevice::ReadOnly);
    return out.readAll();
}

} // namespace corvinta::test
