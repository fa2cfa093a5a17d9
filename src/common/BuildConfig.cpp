/*
 * Hands out values fixed by the build's macros and parses two of them: the digest setting becomes
 * a table keyed by archive path, and the base address with a variant's path becomes a checked URL.
 */
#include "BuildConfig.h"

#include "BuildInfo.h"
#include "ModelCatalogue.h"

namespace corvinta::BuildConfig {

QString version()
{
    return QStringLiteral(CORVINTA_VERSION);
}
QString buildNumber()
{
    return QStringLiteral(CORVINTA_BUILD_NUMBER);
}
QString modelArchiveBaseURL()
{
    return QStringLiteral(CORVINTA_MODEL_ARCHIVE_BASE_URL);
}

QHash<QString, ArchiveDigest> modelArchiveDigests()
{
    return parseArchiveDigests(QStringLiteral(CORVINTA_MODEL_ARCHIVE_CHECKS));
}

QHash<QString, ArchiveDigest> parseArchiveDigests(const QString& setting)
{
    QHash<QString, ArchiveDigest> digests;
    for (const QString& item : setting.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const qsizetype colon = item.indexOf(u':', equals + 1);
        // Without '=' the index is -1, so the item is dropped here, as is one with an empty path.
        if (equals <= 0 || colon < 0)
            continue;
        bool ok = false;
        ArchiveDigest digest;
        // For "/a.zip=12:<hash>", equals is 6 and colon 9, so mid(7, 2) yields "12".
        digest.sizeBytes = item.mid(equals + 1, colon - equals - 1).trimmed().toLongLong(&ok);
        digest.sha256 = item.mid(colon + 1).trimmed().toLower();
        if (ok && digest.sizeBytes >= 0 && digest.sha256.size() == 64)
            digests.insert(item.left(equals).trimmed(), digest);
    }
    return digests;
}

std::optional<QUrl> whisperModelURL(const QString& variant, const QString& base)
{
    if (variant.isEmpty())
        return std::nullopt;
    const QUrl url(base + ModelCatalogue::speechArchivePath(variant), QUrl::StrictMode);
    // An empty base leaves a bare path, which can parse as a valid relative URL.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace corvinta::BuildConfig
