/*
 * Reads a host setting as an address and joins a request path to it. The two readers return
 * whatever the setting holds, unchecked; endpoint() applies the rules for a base address, so a bad
 * setting shows up only when a request address is built.
 */
#include "ServiceHosts.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QHostAddress>

namespace corvinta {

namespace ServiceHosts {

namespace {

QUrl hostSetting(const SettingsStore& settings, QStringView key, const QString& fallback)
{
    const QVariant value = settings.value(key);
    return QUrl(value.isValid() ? value.toString() : fallback);
}

bool isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QUrl updateHost(const SettingsStore& settings)
{
    return hostSetting(settings, SettingsKeys::updateHost, SettingsKeys::defaultUpdateHost());
}

QUrl feedbackHost(const SettingsStore& settings)
{
    return hostSetting(settings, SettingsKeys::feedbackHost, SettingsKeys::defaultFeedbackHost());
}

std::optional<QUrl> endpoint(const QUrl& base, const QString& path)
{
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery() ||
        base.hasFragment() || !(base.path().isEmpty() || base.path() == u"/"))
        return std::nullopt;
    const QString scheme = base.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(base.host())))
        return std::nullopt;
    // The copy keeps scheme, host and port. A base ending in "/" gives the same result as one
    // without, because setPath() replaces the path.
    QUrl url = base;
    url.setPath(path);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace ServiceHosts

} // namespace corvinta
