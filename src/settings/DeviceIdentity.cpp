/*
 * Turns facts about the host into short texts: an identifier shaped like a UUID, a hardware model
 * and version strings. machineId() reads a file and leaves validation and hashing to
 * applicationSpecificId(); osVersion() likewise passes the kernel's text to threePartVersion(). A
 * failed read counts as empty content, so bad input ends in a fixed fallback text instead of an
 * error.
 */
#include "DeviceIdentity.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace corvinta {

namespace DeviceIdentity {

namespace {

// Corvinta's application id: the message of the keyed hash. Never change it, or every
// installation reports a new identifier.
constexpr unsigned char kApplicationId[16] = {0xf5, 0x86, 0xc2, 0xe6, 0xe7, 0x2a, 0x4b, 0x1f,
                                              0xa0, 0xda, 0x4c, 0x60, 0xd4, 0xa4, 0xb1, 0xa9};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QString applicationSpecificId(QStringView machineIdHex)
{
    // The whole text must match because fromHex() skips characters that are not hexadecimal, so a
    // malformed id would otherwise still give some key.
    static const QRegularExpression valid(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!valid.match(machineIdHex.toString()).hasMatch())
        return {};
    const QByteArray key = QByteArray::fromHex(machineIdHex.toLatin1());
    // An all-zero machine id is the "not yet initialised" value of machine-id(5).
    if (key.count('\0') == key.size())
        return {};
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(reinterpret_cast<const char*>(kApplicationId), sizeof kApplicationId);
    QByteArray bytes = mac.result().left(16);
    // The version goes into the high half of byte 6 and the variant into the top two bits of byte
    // 8: 0xAB becomes 0x4B, 0x3C becomes 0xBC. The other 122 bits stay those of the hash.
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((uchar(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

QString machineId(const QString& machineIdPath)
{
    const QByteArray content = readFile(machineIdPath);
    const qsizetype end = content.indexOf('\n');
    return applicationSpecificId(QString::fromLatin1(end < 0 ? content : content.left(end)).trimmed());
}

QString deviceModel(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        QByteArray content = readFile(path);
        // A device-tree string ends in a zero byte, which trimmed() would leave in the text.
        const qsizetype zero = content.indexOf('\0');
        if (zero >= 0)
            content.truncate(zero);
        const QString text = QString::fromUtf8(content).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("unknown");
}

QString threePartVersion(QStringView text)
{
    static const QRegularExpression leading(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = leading.match(text.toString());
    if (!match.hasMatch())
        return QStringLiteral("0.0.0");
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        bool ok = false;
        // A group that took no part captures an empty text, whose conversion fails and gives 0:
        // "5.15" becomes "5.15.0". A number too large for 64 bits also becomes 0.
        const qulonglong number = match.captured(i).toULongLong(&ok);
        parts << QString::number(ok ? number : 0);
    }
    return parts.join(u'.');
}

QString osVersion()
{
    return threePartVersion(QSysInfo::kernelVersion());
}

QString appVersionText(const QString& version, const QString& buildNumber)
{
    return (version.isEmpty() ? QStringLiteral("0.0.0") : version) + QStringLiteral(" (") +
           (buildNumber.isEmpty() ? QStringLiteral("0") : buildNumber) + u')';
}

} // namespace DeviceIdentity

} // namespace corvinta
