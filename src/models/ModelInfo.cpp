/*
 * Turns model records into JSON and into display text, and back from JSON. The raw strings of type
 * and status serve both as stored values and, for status, as the text on screen, so rewording one
 * also makes records stored with the old wording undecodable. Decoding is all or nothing: a bad
 * field yields no record.
 */
#include "ModelInfo.h"

#include <QJsonValue>
#include <QLocale>
#include <array>
#include <cmath>

namespace corvinta {

namespace ModelKinds {

namespace {
// Indexed by the enum's numeric value, and searched to get that value back, so both tables must
// keep the order of the enumerators in ModelInfo.h.
constexpr std::array kTypeRaw{u"Transcription", u"Summarization", u"Vision"};
constexpr std::array kStatusRaw{u"Not Downloaded", u"Downloading", u"Ready", u"Error"};
} // namespace

QString rawString(ModelType type)
{
    return QString::fromUtf16(kTypeRaw[size_t(type)]);
}
QString rawString(ModelStatus status)
{
    return QString::fromUtf16(kStatusRaw[size_t(status)]);
}

std::optional<ModelType> modelTypeFromRaw(const QString& raw)
{
    for (size_t i = 0; i < kTypeRaw.size(); ++i) {
        // The match is exact and case-sensitive: "Ready" is found at index 2, "ready" gives
        // nullopt.
        if (raw == QStringView(kTypeRaw[i]))
            return ModelType(i);
    }
    return std::nullopt;
}

std::optional<ModelStatus> modelStatusFromRaw(const QString& raw)
{
    for (size_t i = 0; i < kStatusRaw.size(); ++i) {
        if (raw == QStringView(kStatusRaw[i]))
            return ModelStatus(i);
    }
    return std::nullopt;
}

} // namespace ModelKinds

QString formatByteCount(qint64 bytes)
{
    const QLocale c = QLocale::c();
    // Negative counts are treated as 0, and the KB branch shows at least 1, so 0 bytes reads "1
    // KB". 1500 bytes rounds to "2 KB", and 2350000000 gives "2.35 GB".
    const double value = double(std::max<qint64>(bytes, 0));
    if (value < 1e6)
        return c.toString(std::max(1.0, std::round(value / 1e3)), 'f', 0) + QStringLiteral(" KB");
    if (value < 1e9)
        return c.toString(value / 1e6, 'f', 1) + QStringLiteral(" MB");
    return c.toString(value / 1e9, 'f', 2) + QStringLiteral(" GB");
}

QString ModelInfo::formattedDownloadDetail() const
{
    if (downloadBytesWritten < 1)
        return QString();
    QString detail = formatByteCount(downloadBytesWritten);
    if (downloadTotalBytes > 0)
        detail += QStringLiteral(" / ") + formatByteCount(downloadTotalBytes);
    // Speeds up to and including 1024 bytes per second are left out. With 1200000 bytes written,
    // no known total and a speed of 500, the text is just "1.2 MB".
    if (downloadSpeedBytesPerSec > 1024.0)
        detail +=
            QStringLiteral(" · ") + formatByteCount(qint64(downloadSpeedBytesPerSec)) + QStringLiteral("/s");
    return detail;
}

QJsonObject ModelInfo::toJson() const
{
    // Byte counts are stored as JSON doubles, which hold whole numbers exactly up to 2^53.
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("type"), ModelKinds::rawString(type)},
        {QStringLiteral("status"), ModelKinds::rawString(status)},
        {QStringLiteral("downloadProgress"), downloadProgress},
        {QStringLiteral("sizeDescription"), sizeDescription},
        {QStringLiteral("downloadBytesWritten"), double(downloadBytesWritten)},
        {QStringLiteral("downloadTotalBytes"), double(downloadTotalBytes)},
        {QStringLiteral("downloadSpeedBytesPerSec"), downloadSpeedBytesPerSec},
    };
    if (errorMessage)
        o.insert(QStringLiteral("errorMessage"), *errorMessage);
    return o;
}

std::optional<ModelInfo> ModelInfo::fromJson(const QJsonObject& o)
{
    auto str = [&](const char16_t* key) { return o.value(QStringView(key)); };
    const QJsonValue vId = str(u"id"), vName = str(u"displayName"), vType = str(u"type"),
                     vStatus = str(u"status"), vProgress = str(u"downloadProgress"),
                     vSize = str(u"sizeDescription"), vWritten = str(u"downloadBytesWritten"),
                     vTotal = str(u"downloadTotalBytes"), vSpeed = str(u"downloadSpeedBytesPerSec"),
                     vError = str(u"errorMessage");
    if (!vId.isString() || !vName.isString() || !vType.isString() || !vStatus.isString() ||
        !vProgress.isDouble() || !vSize.isString() || !vWritten.isDouble() || !vTotal.isDouble() ||
        !vSpeed.isDouble())
        return std::nullopt;
    // The error message may be absent or null, both meaning no error; another non-string value
    // rejects the record.
    if (!vError.isUndefined() && !vError.isNull() && !vError.isString())
        return std::nullopt;
    const auto type = ModelKinds::modelTypeFromRaw(vType.toString());
    const auto status = ModelKinds::modelStatusFromRaw(vStatus.toString());
    // An unknown type or status also rejects the record, rather than falling back to a default.
    if (!type || !status)
        return std::nullopt;
    ModelInfo info;
    info.id = vId.toString();
    info.displayName = vName.toString();
    info.type = *type;
    info.status = *status;
    info.downloadProgress = vProgress.toDouble();
    info.sizeDescription = vSize.toString();
    info.downloadBytesWritten = qint64(vWritten.toDouble());
    info.downloadTotalBytes = qint64(vTotal.toDouble());
    info.downloadSpeedBytesPerSec = vSpeed.toDouble();
    if (vError.isString())
        info.errorMessage = vError.toString();
    return info;
}

} // namespace corvinta
