#pragma once
// What a screenshot shows: one display or one window of the X server, or what the desktop
// portal grants. A value; copied freely across threads.
//
//   CaptureFilter display = CaptureFilter::forDisplay(capture.displays().first());
//   CaptureFilter window = CaptureFilter::forWindow(windowInfo);
//   CaptureFilter portal = CaptureFilter::forPortal(PortalSource::Monitor);   // chosen by the desktop
//   portal.portalStream = opened.stream;                                      // once it granted one
#include "WindowInfo.h"

#include <QMetaType>
#include <QRect>
#include <QString>
#include <memory>

namespace corvinta {

class PortalStream;
enum class PortalSource : quint32;

struct DisplayInfo
{
    // The output's name as the X server has it ("DP-1", "screen" on a virtual server).
    QString name;
    // Position and size in pixels on the X screen.
    QRect geometry;
    bool primary = false;
};

struct CaptureFilter
{
    enum class Kind { Display, Window, Portal };

    Kind kind = Kind::Display;
    // Display filters: the display's name, looked up again at every capture so a display that
    // went away fails to capture instead of showing whatever now sits at its old place.
    QString displayName;
    QRect displayGeometry;
    // Window filters: the window and what the picker showed for it.
    WindowId windowId = 0;
    QString windowTitle;
    QString applicationName;
    // Portal filters: the kind of source the desktop's chooser offers, and the stream it
    // granted (none until the portal was asked; the sampler's owner asks it). Every copy of the
    // filter shares the one stream.
    PortalSource portalSource{1};
    std::shared_ptr<PortalStream> portalStream;

    static CaptureFilter forDisplay(const DisplayInfo& display);
    static CaptureFilter forWindow(const WindowInfo& window);
    static CaptureFilter forPortal(PortalSource source);
};

} // namespace corvinta
Q_DECLARE_METATYPE(corvinta::CaptureFilter)
