/*
 * Computes the frame a window takes at a new size, shifting it up or down only as the available
 * area demands.
 */
#include "PanelGeometry.h"

#include <QScreen>
#include <algorithm>

namespace corvinta {

QRect PanelGeometry::resized(const QRect& frame, const QSize& size, const QRect& area)
{
    QRect result(frame.topLeft(), size);
    if (area.isEmpty())
        return result;
    const int bottom = area.y() + area.height();
    // The outer max wins for an oversized panel: in an area from 0 to 1000 with the panel at 900,
    // height 212 gives 788 and height 1200 gives 0.
    result.moveTop(std::max(area.y(), std::min(frame.y(), bottom - size.height())));
    return result;
}

QRect PanelGeometry::resizedFrame(QWindow* window, QSize size) const
{
    if (!window)
        return {};
    const QRect frame(window->position(), window->size());
    QScreen* screen = window->screen();
    return resized(frame, size, screen ? screen->availableGeometry() : QRect());
}

} // namespace corvinta
