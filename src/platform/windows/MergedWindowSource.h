#pragma once
// The windows of several sources as one list: on a Wayland desktop the compositor's own
// toplevels and the X11 windows of XWayland.
//
//   X11WindowSource x11;  WaylandToplevelSource wayland;
//   MergedWindowSource windows({&x11, &wayland});
//
// Access is granted while any source grants it; titles are visible only where every source
// sees them. The list is each granted source's windows in turn, in the order the sources were
// given. Sources keep ids apart themselves (X11 ids never have the top bit set, Wayland
// toplevels always do). Their signals are passed on as they come.
//
// Main thread only. The sources are not owned and must outlive this one.
#include "WindowSource.h"

#include <QList>
#include <QPointer>

namespace corvinta {

class MergedWindowSource : public WindowSource
{
    Q_OBJECT
public:
    explicit MergedWindowSource(QList<WindowSource*> sources, QObject* parent = nullptr);
    ~MergedWindowSource() override;

    bool accessGranted() override;
    QList<WindowInfo> clientWindows() override;
    bool titlesVisible() override;

private:
    QList<QPointer<WindowSource>> m_sources;
};

} // namespace corvinta
