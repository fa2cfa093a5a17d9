/*
 * Builds the map of default values, keyed by the UTF-16 constants converted to QString, and
 * registers it with the settings store.
 */
#include "SettingsKeys.h"

#include "SettingsStore.h"

namespace corvinta {

namespace SettingsKeys {

QString defaultUpdateHost()
{
    return QStringLiteral("https://updates.corvinta.app");
}

QString defaultFeedbackHost()
{
    return QStringLiteral("https://feedback.corvinta.app");
}

QVariantMap defaults()
{
    // A key declared without a default must stay out of this map, or it would no longer read as
    // invalid while unset.
    return {
        {QString::fromUtf16(onboardingCompleted), false},
        {QString::fromUtf16(notesReady), true},
        {QString::fromUtf16(silenceEnabled), true},
        {QString::fromUtf16(silenceMinutes), 1},
        {QString::fromUtf16(updateHost), defaultUpdateHost()},
        {QString::fromUtf16(feedbackHost), defaultFeedbackHost()},
    };
}

void registerDefaults(SettingsStore& settings)
{
    settings.registerDefaults(defaults());
}

} // namespace SettingsKeys

} // namespace corvinta
