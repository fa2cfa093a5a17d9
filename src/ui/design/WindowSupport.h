#pragma once
// What QML asks of the desktop about a window (singleton WindowSupport).
//   if (WindowSupport.offersAlpha(Window.window)) Window.window.color = "transparent"
#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class WindowSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Whether a clear background of this window shows the desktop behind it.
    Q_INVOKABLE bool offersAlpha(QWindow* window) const;
};

} // namespace corvinta
