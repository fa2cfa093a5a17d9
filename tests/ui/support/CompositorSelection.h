#pragma once
// Plays the part of a compositing manager on the tests' X server: while an object lives, a
// window of this process owns the EWMH selection _NET_WM_CM_S0, the sign by which X clients
// tell that the desktop composites windows with their alpha channel. Main thread; X11 only.
//
//   CompositorSelection compositor;          // the desktop now "composites"
//   if (!compositor.held()) …                // no X server, or another client holds it
namespace corvinta::test {

class CompositorSelection
{
public:
    CompositorSelection();
    ~CompositorSelection(); // gives the selection up and destroys the window
    CompositorSelection(const CompositorSelection&) = delete;
    CompositorSelection& operator=(const CompositorSelection&) = delete;

    bool held() const { return m_held; }

private:
    unsigned m_window = 0;
    unsigned m_selection = 0;
    bool m_held = false;
};

} // namespace corvinta::test
