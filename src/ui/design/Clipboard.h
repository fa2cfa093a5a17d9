#pragma once
// The general clipboard for every screen: its contents are cleared, then replaced by a plain
// text or by an image decoded from a file.
//   Clipboard.copyText(meeting.summary)
//   Clipboard.copyImage(shot.imageFileURL)   // false when the file does not decode
// Main thread only.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class Clipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Clipboard(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static void copyText(const QString& text);
    Q_INVOKABLE static bool copyImage(const QUrl& file);
    // What the clipboard holds as plain text.
    Q_INVOKABLE static QString text();
};

} // namespace corvinta
