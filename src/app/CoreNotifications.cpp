/*
 * Builds the parts of the notifications that vary: body texts that depend on a minute count or a
 * title, and an identifier made anew on each call.
 */
#include "CoreNotifications.h"

#include <QUuid>

namespace corvinta {

namespace CoreNotifications {

QString silenceBody(int minutes)
{
    // Only exactly 1 takes the singular, so 0 reads "0 minutes".
    const QString span =
        minutes == 1 ? QStringLiteral("1 minute") : QString::number(minutes) + QStringLiteral(" minutes");
    return QStringLiteral("No audio detected for ") + span + QStringLiteral(". Tap to open corvinta.");
}

QString notesReadyBody(const QString& title)
{
    if (title.isEmpty())
        return QStringLiteral("Your meeting notes have been generated.");
    return u'"' + title + QStringLiteral("\" notes and summary are ready.");
}

QString newNotesReadyId()
{
    return QStringLiteral("corvinta.notes-ready-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace CoreNotifications

} // namespace corvinta
