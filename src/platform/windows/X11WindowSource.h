#pragma once
// The windows of other applications from the X server, through the EWMH properties the window
// manager keeps: _NET_CLIENT_LIST for the windows, _NET_WM_NAME (falling back to WM_NAME),
// WM_CLASS, _NET_WM_PID and _NET_WM_WINDOW_TYPE for each, and _NET_ACTIVE_WINDOW.
//
//   X11WindowSource windows;                   // DISPLAY; X11WindowSource(":5") for another
//   connect(&windows, &WindowSource::clientAdded, ...);
//
// Without an X server (no DISPLAY, a Wayland session without Xwayland) access is not granted
// and the list is empty. A lost server is noticed on the next call and reconnected later.
//
// Main thread only. The connection is read through a socket notifier on the thread that made
// the source; calls block for one round trip per batch of requests (all windows' properties
// are asked for at once, then collected). Signals are emitted from the event loop, never from
// inside clientWindows().
#include "WindowSource.h"

#include <QByteArray>
#include <QSet>
#include <memory>

class QSocketNotifier;

namespace corvinta {

class X11WindowSource : public WindowSource
{
    Q_OBJECT
public:
    explicit X11WindowSource(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11WindowSource() override;

    bool accessGranted() override;
    QList<WindowInfo> clientWindows() override;

private:
    struct Connection;

    bool ensureConnected();
    void disconnectServer();
    void readEvents();
    void scheduleEventRead();
    QList<WindowId> readClientList();
    WindowId readActiveWindow();
    void clientListChanged();

    QByteArray m_displayName;
    std::unique_ptr<Connection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    QSet<WindowId> m_knownClients;
    WindowId m_activeWindow = 0;
    bool m_eventReadScheduled = false;
};

} // namespace corvinta
