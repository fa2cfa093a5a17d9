#pragma once
// The hosts of the update service and the feedback service: settings (SettingsKeys::updateHost,
// SettingsKeys::feedbackHost), with Corvinta's own HTTPS hosts as their registered defaults.
//
//   UpdateService updates(ServiceHosts::updateHost(settings));  // what the user has, or the default
//
// A host is a base address: scheme, host and optional port, nothing else ("https://host").
// Requests go only to an HTTPS host, or to plain HTTP on this machine's loopback address
// (a local test server); any other value makes the request address invalid, so no
// feedback or version check ever travels unencrypted.
#include <QString>
#include <QUrl>
#include <optional>

namespace corvinta {

class SettingsStore;

namespace ServiceHosts {

// The setting's value; the default when the key has no value and no default is registered.
QUrl updateHost(const SettingsStore& settings);
QUrl feedbackHost(const SettingsStore& settings);

// `base` with `path` (beginning with "/"), or none when `base` is not a usable base address:
// not HTTPS (nor HTTP on a loopback address), no host, or a path, query, fragment or user of
// its own.
std::optional<QUrl> endpoint(const QUrl& base, const QString& path);

} // namespace ServiceHosts

} // namespace corvinta
