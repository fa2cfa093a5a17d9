#pragma once
// The end of the display the application shows on: the X server goes away (a logout, a crash of
// the desktop), or the Wayland compositor does. Qt's platform plugin notices it while it reads
// the display's events, says so in a warning (a fatal message on Wayland) and ends the process
// from inside the event loop. main()'s objects would then never be destroyed: a recording's
// files would stay open, and the engines' threads would still compute while the process's
// statics went (the libraries they run in among them).
//
// The guard watches Qt's messages for that one and calls `onLoss` right then, on the main
// thread, before the plugin ends the process; `onLoss` ends the process itself, as a quit
// does (AppState::endNow()), and does not return. The loss must be met on the main thread:
// the screens render there (the scene graph's basic render loop, which main() chooses). A
// render thread of their own would meet it first, in its drawing, and Xlib would end the
// process from that thread, or the thread would hold the display while the main thread waits
// for it.
//
//   DisplayLossGuard displayLoss([&] { appState.endNow(); ::_exit(0); });
//
// Every message still reaches the handler installed before the guard (the default one prints
// it). One guard at a time; the previous handler comes back when it goes.
#include <QString>
#include <functional>

namespace corvinta {

class DisplayLossGuard
{
public:
    explicit DisplayLossGuard(std::function<void()> onLoss);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

    // Whether Qt's message says that the connection to the display broke.
    static bool saysTheDisplayWentAway(const QString& message);

private:
    std::function<void()> m_onLoss;
};

} // namespace corvinta
