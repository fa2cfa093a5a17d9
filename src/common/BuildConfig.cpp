#include "BuildConfig.h"

#include "BuildInfo.h"

namespace corvinta::BuildConfig {

QString version() { return QStringLiteral(CORVINTA_VERSION); }
QString buildNumber() { return QStringLiteral(CORVINTA_BUILD_NUMBER); }
QString modelArchiveBaseURL() { return QStringLiteral(CORVINTA_MODEL_ARCHIVE_BASE_URL); }

std::optional<QUrl> whisperModelURL(const QString& variant, const QString& base)
{
    if (variant.isEmpty())
        return std::nullopt;
    const QUrl url(base + QStringLiteral("/whisper-") + variant + QStringLiteral(".zip"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace corvinta::BuildConfig
