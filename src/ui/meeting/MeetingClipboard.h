#pragma once
// The general clipboard for the meeting document: its contents are cleared, then replaced by
// a plain text or by an image decoded from a file.
//   MeetingClipboard.copyText(meeting.summary)
//   MeetingClipboard.copyImage(shot.imageFileURL)   // false when the file does not decode
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class MeetingClipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MeetingClipboard(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static void copyText(const QString& text);
    Q_INVOKABLE static bool copyImage(const QUrl& file);
};

} // namespace corvinta
