/*
 * Reads answer from the ini file first and from the registered defaults second, so a key can have
 * an effective value with nothing stored. Writes and removals are synced at once and emit a signal
 * only when that effective value differs before and after. Defaults live in memory alone, so they
 * must be registered before a read relies on them.
 */
#include "SettingsStore.h"

namespace corvinta {

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent),
      m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Corvinta"), QStringLiteral("Corvinta")))
{
}

SettingsStore::SettingsStore(const QString& iniPath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::registerDefaults(const QVariantMap& defaults)
{
    // insert() replaces an existing entry, so for a key registered twice the later default counts.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariant SettingsStore::value(QStringView key) const
{
    const QString k = key.toString();
    const QVariant fallback = m_defaults.value(k);
    if (!m_settings->contains(k))
        return fallback;
    // The file keeps no types: a value read back after a restart is text ("true", "3"). A key
    // with a default comes back in its default's type, as it went in.
    QVariant stored = m_settings->value(k);
    if (fallback.isValid() && stored.metaType() != fallback.metaType()) {
        // convert() changes the variant even when it fails, so it works on a copy and the stored
        // value stays whole.
        QVariant typed = stored;
        if (typed.convert(fallback.metaType()))
            return typed;
    }
    return stored;
}

bool SettingsStore::contains(QStringView key) const
{
    return m_settings->contains(key.toString());
}

void SettingsStore::setValue(const QString& key, const QVariant& value)
{
    // With a default of true, storing true in an unset key leaves the effective value unchanged:
    // nothing is emitted, although the key is now in the file.
    const QVariant before = this->value(key);
    m_settings->setValue(key, value);
    m_settings->sync();
    const QVariant after = this->value(key);
    if (before != after)
        Q_EMIT valueChanged(key, after);
}

void SettingsStore::remove(const QString& key)
{
    const QVariant before = value(key);
    m_settings->remove(key);
    m_settings->sync();
    const QVariant after = value(key);
    if (before != after)
        Q_EMIT valueChanged(key, after);
}

} // namespace corvinta
