#pragma once
// Build-time facts: the release's version and build number, and the model archive store.
#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvinta::BuildConfig {

// The project version, for example "0.1.0".
QString version();

// The build number of this release; the same for every build of one release.
QString buildNumber();

// Base address of the model archive store (scheme and host, no trailing slash); empty when the
// build has none, and then the loaders go straight to the model hub.
QString modelArchiveBaseURL();

// What the archive store's setting says of each archive, by its path ("/qwen3-4b-4bit.zip"):
// its size in bytes and its SHA-256 in lower-case hex. An archive without an entry is not
// fetched. Written "<path>=<size>:<sha256>" with ';' between archives.
struct ArchiveDigest
{
    qint64 sizeBytes = -1;
    QString sha256;
};
QHash<QString, ArchiveDigest> modelArchiveDigests();
QHash<QString, ArchiveDigest> parseArchiveDigests(const QString& setting);

// The speech archive of a variant: base + "/whisper-" + variant + ".zip"; none for an empty
// variant or when the result is not a valid URL.
std::optional<QUrl> whisperModelURL(const QString& variant, const QString& base = modelArchiveBaseURL());

} // namespace corvinta::BuildConfig
