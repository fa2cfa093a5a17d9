#pragma once
// Pictures of a display or a window from the X server, scaled into a requested size; a portal
// filter's pictures come from its stream (PortalScreenCast.h), scaled the same way.
//
//   ScreenCapture capture;                                    // DISPLAY; or ScreenCapture(":5")
//   std::optional<QImage> shot = capture.capture(filter, QSize(1440, 900));
//
// The picture fills the requested size with the content scaled to fit, its aspect ratio kept
// and the rest black; the pointer is never in it. Displays come from RandR monitors (the
// whole X screen when RandR is missing). Pixels travel through MIT-SHM when the server offers
// it on a local connection, otherwise through plain GetImage replies.
//
// Thread-safe: capture() and displays() may be called from any thread at once (the xcb
// connection is thread-safe; the one shared-memory segment is guarded by a mutex and held
// for the length of one capture, including the scaling).
#include "CaptureFilter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <memory>
#include <optional>

namespace corvinta {

class ScreenCapture
{
public:
    // `allowSharedMemory` false always uses GetImage replies.
    explicit ScreenCapture(QByteArray displayName = {}, bool allowSharedMemory = true);
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    bool isConnected() const;
    // Whether pixels travel through shared memory.
    bool usesSharedMemory() const;

    // The displays, primary first. Empty without a server.
    QList<DisplayInfo> displays() const;
    std::optional<DisplayInfo> primaryDisplay() const;

    // The filter's content in `size` pixels (RGB32). None when there is no server, the display
    // or window is gone or not viewable, or the server refuses the request; for a portal
    // filter, none before its stream's first frame, without a stream and once it has ended.
    std::optional<QImage> capture(const CaptureFilter& filter, QSize size) const;
    // The window's size in pixels while it is shown (viewable); none when it is hidden, gone
    // or there is no server. The position is the window's own, relative to its parent.
    std::optional<QRect> windowFrame(WindowId window) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace corvinta
