/*
 * Copies text to, and reads it from, the clipboard of the running QGuiApplication, which must
 * exist first.
 */
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvinta {

void Pasteboard::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QString Pasteboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

} // namespace corvinta
