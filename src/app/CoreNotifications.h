#pragma once
// The texts of the core's notifications: the silence reminder, "notes ready", and the answer to a
// "Record Now" that came while the application quits.
#include <QString>

namespace corvinta {

namespace CoreNotifications {

inline const QString silenceId = QStringLiteral("corvinta.silence");
inline const QString silenceTitle = QStringLiteral("Has your meeting ended?");
inline const QString notesReadyTitle = QStringLiteral("Meeting notes ready");
inline const QString startRefusedId = QStringLiteral("corvinta.recording-not-started");
inline const QString startRefusedTitle = QStringLiteral("Recording not started");

// "No audio detected for 1 minute. Tap to open corvinta." / "… for 3 minutes. …"
QString silenceBody(int minutes);
// "\"Weekly Sync\" notes and summary are ready." or, for an empty title,
// "Your meeting notes have been generated."
QString notesReadyBody(const QString& title);
// "corvinta.notes-ready-" + a fresh upper-case UUID.
QString newNotesReadyId();

} // namespace CoreNotifications

} // namespace corvinta
