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

} // namespace corvinta
