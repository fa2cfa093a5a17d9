#pragma once
// What a screenshot shows: one display or one window. A value; copied freely across threads.
//
//   CaptureFilter display = CaptureFilter::forDisplay(capture.displays().first());
//   CaptureFilter window = CaptureFilter::forWindow(windowInfo);
#include "WindowInfo.h"

#include <QMetaType>
#include <QRect>
#include <QString>

namespace corvinta {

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
    enum class Kind { Display, Window };

    Kind kind = Kind::Display;
    // Display filters: the display's name, looked up again at every capture so a display that
    // went away fails to capture instead of showing whatever now sits at its old place.
    QString displayName;
    QRect displayGeometry;
    // Window filters: the window and what the picker showed for it.
    WindowId windowId = 0;
    QString windowTitle;
    QString applicationName;

    static CaptureFilter forDisplay(const DisplayInfo& display);
    static CaptureFilter forWindow(const WindowInfo& window);
};

} // namespace corvinta
Q_DECLARE_METATYPE(corvinta::CaptureFilter)
