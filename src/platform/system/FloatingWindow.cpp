/*
 * Sets up a window as a floating panel and tells whether its transparency would show. Qt's flags
 * do the general part; on X11 the window properties are written directly over Qt's own xcb
 * connection, which is absent on other platforms, so that step is then skipped.
 */
#include "FloatingWindow.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <xcb/xcb.h>

namespace corvinta {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet. A failed request gives a
    // null reply and XCB_ATOM_NONE; the reply is the caller's to free, and free() accepts null.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

void stickOnX11(QWindow* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    const uint32_t allDesktops = 0xFFFFFFFF;
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = atom(c, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t states[] = {sticky, above, skipTaskbar};
    // Appending keeps the states already set on the window, whereas replacing would drop them.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 3, states);
    // xcb only queues requests; without the flush they could stay in the buffer.
    xcb_flush(c);
}

} // namespace

bool compositorOffersAlpha(QWindow* window)
{
    if (!window || window->format().alphaBufferSize() <= 0)
        return false;
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    // The compositing manager of screen 0 holds this selection (EWMH); Qt's X11 windows all
    // live on that screen of the display.
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

void makeFloatingPanel(QWindow* window)
{
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::WindowDoesNotAcceptFocus);
    // The native window must exist before stickOnX11() can set properties on its id.
    window->create();
    stickOnX11(window);
}

} // namespace corvinta
