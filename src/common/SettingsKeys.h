#pragma once
// Every key of the user's settings, with its type and default, in one place. The screens read
// the same keys as constants of the QML singleton SettingsKeys.
//
//   SettingsStore settings;
//   SettingsKeys::registerDefaults(settings);        // once, at start
//   bool done = settings.value(SettingsKeys::onboardingCompleted).toBool();
//
// Keys without a default read as an invalid QVariant until something stores them.
#include <QString>
#include <QVariantMap>

namespace corvinta {

class SettingsStore;

namespace SettingsKeys {

// The onboarding tour has been finished (or skipped). bool, default false.
inline constexpr char16_t onboardingCompleted[] = u"orblyOnboardingCompleted";

// Notifications. bool, default true / bool, default true / int, default 1 (below 2 counts as 1).
inline constexpr char16_t notesReady[] = u"notif.notesReady";
inline constexpr char16_t silenceEnabled[] = u"notif.silenceEnabled";
inline constexpr char16_t silenceMinutes[] = u"notif.silenceMinutes";

// The update and feedback services' base addresses. string, defaults below.
inline constexpr char16_t updateHost[] = u"service.updateHost";
inline constexpr char16_t feedbackHost[] = u"service.feedbackHost";
QString defaultUpdateHost();   // "https://updates.corvinta.app"
QString defaultFeedbackHost(); // "https://feedback.corvinta.app"

// The microphone the user chose. string (device id), no default: the system's default device.
inline constexpr char16_t selectedMicDevice[] = u"corvinta.selectedMicDeviceID";

// The screen-cast grant the desktop portal gave: its restore token (string) and the source it
// grants (unsigned), and whether the last chooser was cancelled (bool). No defaults.
inline constexpr char16_t screenRestoreToken[] = u"screen.restoreToken";
inline constexpr char16_t screenRestoreSource[] = u"screen.restoreSource";
inline constexpr char16_t screenCaptureDenied[] = u"screen.captureDenied";

// The fingerprint of the program that ran last, to notice a reinstall. string, no default.
inline constexpr char16_t binaryFingerprint[] = u"app.binaryFingerprint";

// Every key above that has a default, with it.
QVariantMap defaults();
void registerDefaults(SettingsStore& settings);

} // namespace SettingsKeys

} // namespace corvinta
