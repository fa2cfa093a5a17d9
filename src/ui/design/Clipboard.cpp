/*
 * Writes to and reads from the application's clipboard, clearing it before each write.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace corvinta {

void Clipboard::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool Clipboard::copyImage(const QUrl& file)
{
    // Decoding comes before clear(), so a file that yields no image leaves the clipboard's
    // contents as they were.
    const QImage image(file.toLocalFile());
    if (image.isNull())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
    return true;
}

QString Clipboard::text()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace corvinta
