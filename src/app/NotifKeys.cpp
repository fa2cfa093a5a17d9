/*
 * Gives the settings store a default for each notification key, converting the char16_t constants
 * to the QString keys it takes.
 */
#include "NotifKeys.h"

#include "SettingsStore.h"

namespace corvinta {

namespace NotifKeys {

void registerDefaults(SettingsStore& settings)
{
    settings.registerDefaults({
        {QString::fromUtf16(notesReady), true},
        {QString::fromUtf16(silenceEnabled), true},
        {QString::fromUtf16(silenceMinutes), 1},
    });
}

} // namespace NotifKeys

} // namespace corvinta
