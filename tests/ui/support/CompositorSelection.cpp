/*
 * Claims the compositing manager's selection for a tiny window of this process and gives it up on
 * destruction. The constructor goes on only if there is an X11 connection and nobody owns the
 * selection, then asks the server who owns it to decide whether it is held. Otherwise the object
 * stays without a window and the destructor does nothing.
 */
#include "CompositorSelection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace corvinta::test {

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t selectionOwner(xcb_connection_t* c, xcb_atom_t selection)
{
    // xcb hands over replies allocated with malloc, so they are released with free.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

} // namespace

CompositorSelection::CompositorSelection()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const char name[] = "_NET_WM_CM_S0";
    // The 0 makes the server create the atom if no client has named it yet.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    m_selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (m_selection == XCB_ATOM_NONE || selectionOwner(c, m_selection) != XCB_NONE)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, m_window, m_selection, XCB_CURRENT_TIME);
    // Setting an owner brings no reply, so only asking again shows whether the claim succeeded.
    m_held = selectionOwner(c, m_selection) == m_window;
}

CompositorSelection::~CompositorSelection()
{
    xcb_connection_t* c = connection();
    if (!c || !m_window)
        return;
    if (m_held)
        xcb_set_selection_owner(c, XCB_NONE, m_selection, XCB_CURRENT_TIME);
    xcb_destroy_window(c, m_window);
    xcb_flush(c);
}

} // namespace corvinta::test
