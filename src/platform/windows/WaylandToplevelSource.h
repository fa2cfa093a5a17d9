#pragma once
// The windows of other applications from a Wayland compositor that lists them through the
// wlr-foreign-toplevel-management protocol (sway, Hyprland, river, Wayfire, labwc and other
// wlroots desktops): each toplevel's title and app id.
//
//   WaylandToplevelSource windows;                   // WAYLAND_DISPLAY; a name or path for another
//   if (!windows.titlesVisible()) ...                // a Wayland session that keeps them hidden
//
// The app id stands where an X11 window has its WM_CLASS: it is both the instance and the class
// name of the WindowInfo. Toplevels carry no process id (0) and count as ordinary windows;
// their ids have the top bit set, so they never equal an X11 window's id.
//
// Without a Wayland session (no WAYLAND_DISPLAY) access is not granted and titles count as
// visible: there is nothing to hide. A compositor that offers no such list (GNOME, KDE
// Plasma), or none that answers, grants no access and hides titles. A lost compositor is
// noticed on the next call and reconnected later.
//
// Main thread only. The connection is its own (not the one Qt may draw with) and is read
// through a socket notifier on the thread that made the source. accessGranted() and
// clientWindows() block for one round trip to the compositor. Signals are emitted from the
// event loop, never from inside a call.
#include "WindowSource.h"

#include <QByteArray>
#include <QList>
#include <memory>

class QSocketNotifier;

namespace corvinta {

class WaylandToplevelSource : public WindowSource
{
    Q_OBJECT
public:
    explicit WaylandToplevelSource(QByteArray displayName = {}, QObject* parent = nullptr);
    ~WaylandToplevelSource() override;

    bool accessGranted() override;
    QList<WindowInfo> clientWindows() override;
    bool titlesVisible() override;

    // Whether a Wayland compositor answers at all, with or without the list.
    bool connected();

    struct Toplevel;
    struct Connection;

private:
    bool ensureConnected();
    void disconnectCompositor();
    void readEvents();
    bool roundTrip();
    void scheduleSignals();
    void emitSignals();

    QByteArray m_displayName;
    std::unique_ptr<Connection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    bool m_signalsScheduled = false;
    // Ids are not reused within a run, across reconnections too.
    WindowId m_nextId = 0x80000001u;
};

} // namespace corvinta
