/*
 * Both copies work on the application's shared clipboard, and an image is decoded before anything
 * is cleared, so a file that fails to decode leaves the old contents in place.
 */
#include "MeetingClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace corvinta {

void MeetingClipboard::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool MeetingClipboard::copyImage(const QUrl& file)
{
    const QImage image(file.toLocalFile());
    if (image.isNull())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
    return true;
}

} // namespace corvinta
