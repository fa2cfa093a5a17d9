#pragma once
// One top-level window of another application, as the window manager lists it.
#include <QString>
#include <QtGlobal>

namespace corvinta {

using WindowId = quint32;

struct WindowInfo
{
    // What the window manager says the window is (_NET_WM_WINDOW_TYPE). Unknown when the
    // property is missing or unreadable; such a window counts as an ordinary window.
    enum class Type { Unknown, Normal, Dialog, Utility, Other };

    WindowId id = 0;
    // _NET_WM_NAME (UTF-8), or WM_NAME when that is missing; empty when neither is set.
    QString title;
    // The two halves of WM_CLASS: the instance name and the class name ("google-chrome",
    // "Google-chrome"). The class name identifies the application.
    QString instanceName;
    QString className;
    // _NET_WM_PID, 0 when the client does not set it.
    qint64 pid = 0;
    Type type = Type::Unknown;

    // A window a person works in: not a dock, desktop, menu, splash or notification.
    bool isStandardWindow() const
    {
        return type == Type::Unknown || type == Type::Normal || type == Type::Dialog || type == Type::Utility;
    }
};

} // namespace corvinta
