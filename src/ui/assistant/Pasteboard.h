#pragma once
// The general pasteboard for QML: replaces its contents with a plain string.
//   Pasteboard.copyText(answer)
// Main thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class Pasteboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Pasteboard(QObject* parent = nullptr) : QObject(parent) {}
    // Clears the pasteboard, then writes the text as plain text.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE QString text() const;
};

} // namespace corvinta
