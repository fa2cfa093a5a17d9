/*
 * Relays settings between QML bindings and the store that the application state owns. Getters go
 * through value(), which supplies a default, and setters through store(); no setting is cached
 * here, so a binding reads what the store holds at that moment. A write sends no signal of its
 * own: the store's valueChanged comes back as settingsChanged. Until setAppState() gives a state
 * with a store, getters return their defaults and writes are dropped.
 */
#include "SettingsViewModel.h"

#include "AppState.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SilenceMonitor.h"
#include "UserProfile.h"

namespace corvinta {

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {}

// Accepts null, which empties the profile and leaves the settings at their defaults.
void SettingsViewModel::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    // Without this, changes in the previous state's store would still reach the bindings.
    QObject::disconnect(m_settingsConnection);
    m_appState = state;
    // settings() looks through m_appState, so the assignment has to come first. The signal is
    // relayed for whichever key changed, so one write re-reads each settings binding.
    if (SettingsStore* store = settings())
        m_settingsConnection =
            connect(store, &SettingsStore::valueChanged, this, &SettingsViewModel::settingsChanged);
    const UserProfile profile =
        state ? UserProfile::load(state->store().dataDirectory() + u'/' + UserProfile::fileName.toString())
              : UserProfile();
    m_profileName = profile.name;
    m_profileUseCases = profile.useCases;
    // Emitted last, when the members agree: a binding that re-reads at once sees the new state and
    // its profile.
    Q_EMIT appStateChanged();
    Q_EMIT settingsChanged();
    Q_EMIT profileChanged();
}

SettingsStore* SettingsViewModel::settings() const
{
    return m_appState ? m_appState->settings() : nullptr;
}

// Only a missing value takes the fallback: a stored false is a valid variant and wins over a
// default of true.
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
    return value(SettingsKeys::notesReady, true).toBool();
}

void SettingsViewModel::setNotifyWhenNotesReady(bool on)
{
    store(QString::fromUtf16(SettingsKeys::notesReady), on);
}

bool SettingsViewModel::silenceDetectionEnabled() const
{
    return value(SettingsKeys::silenceEnabled, true).toBool();
}

void SettingsViewModel::setSilenceDetectionEnabled(bool on)
{
    store(QString::fromUtf16(SettingsKeys::silenceEnabled), on);
}

int SettingsViewModel::silenceMinutes() const
{
    return value(SettingsKeys::silenceMinutes, 1).toInt();
}

int SettingsViewModel::effectiveSilenceMinutes() const
{
    return SilenceMonitor::effectiveMinutes(silenceMinutes());
}

void SettingsViewModel::setSilenceMinutes(int minutes)
{
    // Stored as given, with no range check; effectiveSilenceMinutes() does the adjusting on
    // reading.
    store(QString::fromUtf16(SettingsKeys::silenceMinutes), minutes);
}

bool SettingsViewModel::onboardingTourCompleted() const
{
    return value(SettingsKeys::onboardingCompleted, false).toBool();
}

void SettingsViewModel::setOnboardingTourCompleted(bool done)
{
    store(QString::fromUtf16(SettingsKeys::onboardingCompleted), done);
}

} // namespace corvinta
