#pragma once
// Turns a window into a floating panel: frameless, above other windows, on every desktop, and
// never taking the keyboard focus from the application in front.
//
//   makeFloatingPanel(window);   // before it is shown
//   window->show();
//
// The flags are Qt's; "on every desktop" is the EWMH _NET_WM_DESKTOP 0xFFFFFFFF and
// _NET_WM_STATE_STICKY, set through the X connection when the window runs on X11 (elsewhere
// the compositor decides). Main thread only.
class QWindow;

namespace corvinta {

void makeFloatingPanel(QWindow* window);

// Whether the desktop composites windows with their alpha channel, so a window with a clear
// background shows what lies behind it: on X11 a compositing manager owns _NET_WM_CM_S<n> and
// the window's surface has alpha bits; Wayland always composites. Without one a clear
// background would draw black, so callers keep an opaque one.
bool compositorOffersAlpha(QWindow* window);

} // namespace corvinta
