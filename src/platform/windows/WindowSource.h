#pragma once
// The windows of other applications and the events that call for a fresh look at them.
//
//   X11WindowSource windows;                       // the X server named by DISPLAY
//   if (windows.accessGranted()) for (const WindowInfo& w : windows.clientWindows()) ...
//
// Main thread only: the source lives on the main thread and emits its signals there.
#include "WindowInfo.h"

#include <QList>
#include <QObject>

namespace corvinta {

class WindowSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowSource() override;

    // Whether the windows of other applications can be read now. A source that lost or never
    // had its server tries again here, so access returns by itself once it is possible.
    virtual bool accessGranted() = 0;

    // The managed top-level windows, oldest first (the window manager's client list order).
    // Empty when access is not granted.
    virtual QList<WindowInfo> clientWindows() = 0;

    // False where the desktop keeps window titles from other applications: a Wayland session
    // whose compositor lists no windows (GNOME, KDE Plasma). The windows of X11 clients there
    // (XWayland) may still be listed.
    virtual bool titlesVisible() { return true; }

Q_SIGNALS:
    // A window appeared in the client list (an application launched or opened a window).
    void clientAdded(WindowId window);
    // Another window became the active one.
    void activeWindowChanged(WindowId window);
};

} // namespace corvinta
