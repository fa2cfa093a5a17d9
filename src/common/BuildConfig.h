#pragma once
// Build-time facts: the release's version and build number, and the model archive store.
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

// The speech archive of a variant: base + "/whisper-" + variant + ".zip"; none for an empty
// variant or when the result is not a valid URL.
std::optional<QUrl> whisperModelURL(const QString& variant, const QString& base = modelArchiveBaseURL());

} // namespace corvinta::BuildConfig
