/*
 * Builds the three kinds of capture filter, filling in only the fields that belong to the kind and
 * leaving the others at their defaults.
 */
#include "CaptureFilter.h"

#include "PortalScreenCast.h"

namespace corvinta {

CaptureFilter CaptureFilter::forDisplay(const DisplayInfo& display)
{
    CaptureFilter filter;
    filter.kind = Kind::Display;
    filter.displayName = display.name;
    filter.displayGeometry = display.geometry;
    return filter;
}

CaptureFilter CaptureFilter::forWindow(const WindowInfo& window)
{
    CaptureFilter filter;
    filter.kind = Kind::Window;
    filter.windowId = window.id;
    filter.windowTitle = window.title;
    // The window's class serves as the application name.
    filter.applicationName = window.className;
    return filter;
}

CaptureFilter CaptureFilter::forPortal(PortalSource source)
{
    CaptureFilter filter;
    filter.kind = Kind::Portal;
    filter.portalSource = source;
    return filter;
}

} // namespace corvinta
