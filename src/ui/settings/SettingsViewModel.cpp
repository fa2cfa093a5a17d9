#include "SettingsViewModel.h"

#include "AppState.h"
#include "NotifKeys.h"
#include "SettingsStore.h"
#include "SilenceMonitor.h"
#include "UserProfile.h"

namespace corvinta {

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {}

void SettingsViewModel::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    QObject::disconnect(m_settingsConnection);
    m_appState = state;
    if (SettingsStore* store = settings())
        m_settingsConnection =
            connect(store, &SettingsStore::valueChanged, this, &SettingsViewModel::settingsChanged);
    const UserProfile profile =
        state ? UserProfile::load(state->store().dataDirectory() + u'/' + UserProfile::fileName.toString())
              : UserProfile();
    m_profileName = profile.name;
    m_profileUseCases = profile.useCases;
    Q_EMIT appStateChanged();
    Q_EMIT settingsChanged();
    Q_EMIT profileChanged();
}

SettingsStore* SettingsViewModel::settings() const
{
    return m_appState ? m_appState->settings() : nullptr;
}

QVariant SettingsViewModel::value(QStringView key, const QVariant& fallback) const
{
    SettingsStore* store = settings();
    const QVariant v = store ? store->value(key) : QVariant();
    return v.isValid() ? v : fallback;
}

void SettingsViewModel::store(const QString& key, const QVariant& value)
{
    if (SettingsStore* store = settings())
        store->setValue(key, value);
}

bool SettingsViewModel::notifyWhenNotesReady() const
{
    return value(NotifKeys::notesReady, true).toBool();
}

void SettingsViewModel::setNotifyWhenNotesReady(bool on)
{
    store(QString::fromUtf16(NotifKeys::notesReady), on);
}

bool SettingsViewModel::silenceDetectionEnabled() const
{
    return value(NotifKeys::silenceEnabled, true).toBool();
}

void SettingsViewModel::setSilenceDetectionEnabled(bool on)
{
    store(QString::fromUtf16(NotifKeys::silenceEnabled), on);
}

int SettingsViewModel::silenceMinutes() const
{
    return value(NotifKeys::silenceMinutes, 1).toInt();
}

int SettingsViewModel::effectiveSilenceMinutes() const
{
    return SilenceMonitor::effectiveMinutes(silenceMinutes());
}

void SettingsViewModel::setSilenceMinutes(int minutes)
{
    store(QString::fromUtf16(NotifKeys::silenceMinutes), minutes);
}

bool SettingsViewModel::onboardingTourCompleted() const
{
    return value(kOnboardingCompletedKey, false).toBool();
}

void SettingsViewModel::setOnboardingTourCompleted(bool done)
{
    store(kOnboardingCompletedKey, done);
}

} // namespace corvinta
