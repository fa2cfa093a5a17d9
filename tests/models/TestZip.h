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

struct HandEntry
{
    const char* name;
    QByteArray data;
    qint64 declaredSize = -1; // what the central directory claims unpacked; -1: the data's size
    bool symbolicLink = false;
};

// A zip written by hand (stored entries, made on Unix), for what the zip tool will not write:
// names that leave the folder, links, sizes that lie.
inline QByteArray handZip(const QList<HandEntry>& entries)
{
    auto le16 = [](QByteArray& b, quint32 v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto le32 = [](QByteArray& b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    auto crc32 = [](const QByteArray& data) {
        quint32 crc = 0xffffffff;
        for (char c : data) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
        }
        return crc ^ 0xffffffff;
    };
    QByteArray zip;
    QByteArray central;
    for (const HandEntry& e : entries) {
        const QByteArray name(e.name);
        const quint32 offset = quint32(zip.size());
        const quint32 crc = crc32(e.data);
        const quint32 declared = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        le32(zip, 0x04034b50);
        le16(zip, 10);
        le16(zip, 0);
        le16(zip, 0);
        le16(zip, 0);
        le16(zip, 0);
        le32(zip, crc);
        le32(zip, quint32(e.data.size()));
        le32(zip, declared);
        le16(zip, quint32(name.size()));
        le16(zip, 0);
        zip += name + e.data;
        le32(central, 0x02014b50);
        le16(central, (3u << 8) | 20);
        le16(central, 10);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le32(central, crc);
        le32(central, quint32(e.data.size()));
        le32(central, declared);
        le16(central, quint32(name.size()));
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le32(central, (e.symbolicLink ? 0120777u : 0100644u) << 16);
        le32(central, offset);
        central += name;
    }
    const quint32 centralOffset = quint32(zip.size());
    zip += central;
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, quint32(entries.size()));
    le16(zip, quint32(entries.size()));
    le32(zip, quint32(central.size()));
    le32(zip, centralOffset);
    le16(zip, 0);
    return zip;
}

} // namespace corvinta::test
