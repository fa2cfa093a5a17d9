#pragma once
// The user's settings: one key a setting ("notif.silenceMinutes"), kept by QSettings, with
// defaults registered by the subsystems that own the keys. A registered default is what
// value() returns while the user has not set the key; it is never written to the file.
//
//   SettingsStore settings;                       // the user's own settings file
//   settings.registerDefaults({{u"notif.notesReady"_qs, true}});
//   bool on = settings.value(u"notif.notesReady").toBool();
//
// Main thread only.
#include <QObject>
#include <QSettings>
#include <QVariantMap>
#include <memory>

namespace corvinta {

class SettingsStore : public QObject
{
    Q_OBJECT
public:
    // The settings file of the application (QSettings' native location for "Corvinta").
    explicit SettingsStore(QObject* parent = nullptr);
    // A settings file at an explicit path (tests).
    explicit SettingsStore(const QString& iniPath, QObject* parent = nullptr);
    ~SettingsStore() override;

    // Adds defaults; keys registered earlier keep their first default unless overridden here.
    void registerDefaults(const QVariantMap& defaults);

    QVariant value(QStringView key) const;
    bool contains(QStringView key) const;
    Q_INVOKABLE QVariant get(const QString& key) const { return value(key); }
    Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
    Q_INVOKABLE void remove(const QString& key);

Q_SIGNALS:
    // Emitted when a key's effective value changes (set, or removed back to its default).
    void valueChanged(const QString& key, const QVariant& value);

private:
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
};

} // namespace corvinta
