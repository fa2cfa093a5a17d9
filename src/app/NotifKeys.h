#pragma once
namespace corvinta {

// The notification settings and their registered defaults.
class SettingsStore;

namespace NotifKeys {

inline constexpr char16_t notesReady[] = u"notif.notesReady";       // bool, default true
inline constexpr char16_t silenceEnabled[] = u"notif.silenceEnabled"; // bool, default true
inline constexpr char16_t silenceMinutes[] = u"notif.silenceMinutes"; // int, default 1; below 2 counts as 1

void registerDefaults(SettingsStore& settings);

} // namespace NotifKeys

} // namespace corvinta
