/*
 * Takes still pictures from the X server over one xcb connection, and passes portal filters on to
 * their stream. The constructor connects and records what the server offers: byte order, usable
 * depths, RandR, shared memory. A capture turns its filter into a drawable and an area, fetches
 * the pixels through the shared segment or a GetImage reply, then scales and centres them on
 * black. After construction only the segment changes, so its mutex is held until the pixels have
 * been scaled or copied.
 */
#include "ScreenCapture.h"

#include "PortalScreenCast.h"

#include <QMutex>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace corvinta {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they need free() and not
// delete.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

struct ScreenCapture::State
{
    xcb_connection_t* xcb = nullptr;
    const xcb_setup_t* setup = nullptr;
    xcb_screen_t* screen = nullptr;
    bool randr = false;
    bool shm = false;
    bool lsbFirst = true;
    // Depths whose pixels are 32 bits wide, the only ones turned into pictures.
    QList<uint8_t> depthsWith32Bits;

    // Guards the shared-memory segment.
    mutable QMutex mutex;
    mutable int shmId = -1;
    mutable void* shmAddress = nullptr;
    mutable size_t shmSize = 0;
    mutable xcb_shm_seg_t shmSegment = 0;

    ~State()
    {
        // The segment goes first, because detaching it on the server needs the open connection.
        releaseSegment();
        if (xcb)
            xcb_disconnect(xcb);
    }

    // Leaves the segment fields empty, so a second call does nothing. Callers hold the mutex,
    // except the constructor and destructor, where no other thread may use the object yet or any
    // more.
    void releaseSegment() const
    {
        if (shmSegment && xcb) {
            xcb_shm_detach(xcb, shmSegment);
            // A detach has no reply to wait for; the flush sends it now.
            xcb_flush(xcb);
        }
        if (shmAddress)
            shmdt(shmAddress);
        shmSegment = 0;
        shmAddress = nullptr;
        shmSize = 0;
        shmId = -1;
    }

    // A segment of at least `bytes`, attached on the server. False when shared memory fails;
    // the caller then uses GetImage.
    bool ensureSegment(size_t bytes) const
    {
        // A large enough segment is kept: the constructor's 4096 bytes give way to 8294400 for a
        // 1920x1080 area, which an 800x600 one (1920000) then reuses.
        if (shmAddress && shmSize >= bytes)
            return true;
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* address = shmat(id, nullptr, 0);
        // shmat() reports failure as -1, not null. Without the removal the segment would outlive
        // the process.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(xcb);
        // Waits for the server's answer, so its attach is settled before the id is marked for
        // removal. A server that cannot reach this memory answers with an error.
        xcb_generic_error_t* error =
            xcb_request_check(xcb, xcb_shm_attach_checked(xcb, segment, uint32_t(id), 0));
        // Marked for removal now: it goes away once both sides have detached.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return false;
        }
        shmId = id;
        shmAddress = address;
        shmSize = bytes;
        shmSegment = segment;
        return true;
    }
};

ScreenCapture::ScreenCapture(QByteArray displayName, bool allowSharedMemory)
    : m_state(std::make_unique<State>())
{
    int screenNumber = 0;
    xcb_connection_t* c =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // A failed xcb_connect() still hands back an object to release. State::xcb stays null, which
    // isConnected() reports as no connection.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    m_state->xcb = c;
    m_state->setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(m_state->setup);
    // xcb_connect() fills in screenNumber: a display name of ":5.1" gives 1, so the loop steps
    // once.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_state->screen = it.data;
    m_state->lsbFirst = m_state->setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(m_state->setup); f.rem;
         xcb_format_next(&f)) {
        if (f.data->bits_per_pixel == 32)
            m_state->depthsWith32Bits.append(f.data->depth);
    }

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        XcbReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // Monitor requests came with RandR 1.5; with an older one displays() answers with the
        // whole screen.
        m_state->randr = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (allowSharedMemory && shm && shm->present) {
        XcbReply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        // A first small segment tells whether the server can reach our memory (local only).
        m_state->shm = version && m_state->ensureSegment(4096);
    }
}

ScreenCapture::~ScreenCapture() = default;

bool ScreenCapture::isConnected() const
{
    return m_state->xcb && !xcb_connection_has_error(m_state->xcb);
}

// Tells the result of the constructor's probe. A later capture that cannot get a large enough
// segment uses GetImage while this stays true.
bool ScreenCapture::usesSharedMemory() const
{
    return m_state->shm;
}

QList<DisplayInfo> ScreenCapture::displays() const
{
    if (!isConnected() || !m_state->screen)
        return {};
    xcb_connection_t* c = m_state->xcb;
    const xcb_screen_t* screen = m_state->screen;
    QList<DisplayInfo> result;
    if (m_state->randr) {
        XcbReply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
        if (monitors) {
            // The name requests are all sent before the first reply is awaited, which saves a
            // round trip per monitor. names[i] belongs to found[i], so sorting has to wait until
            // the names are in.
            QList<xcb_get_atom_name_cookie_t> names;
            QList<DisplayInfo> found;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                DisplayInfo display;
                display.geometry = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
                display.primary = it.data->primary;
                found.append(display);
                names.append(xcb_get_atom_name(c, it.data->name));
            }
            for (qsizetype i = 0; i < found.size(); ++i) {
                XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[i], nullptr));
                if (name)
                    found[i].name = QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                                        xcb_get_atom_name_name_length(name.get()));
            }
            // Stable, so monitors keep the server's order behind the primary one, and
            // primaryDisplay() can take the first.
            std::stable_sort(found.begin(), found.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
                return a.primary && !b.primary;
            });
            result = found;
        }
    }
    if (result.isEmpty()) {
        DisplayInfo whole;
        // capture() finds displays by name, so a filter for this fallback needs the same word.
        whole.name = QStringLiteral("screen");
        whole.geometry = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        whole.primary = true;
        result.append(whole);
    }
    return result;
}

std::optional<DisplayInfo> ScreenCapture::primaryDisplay() const
{
    const QList<DisplayInfo> all = displays();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<QRect> ScreenCapture::windowFrame(WindowId window) const
{
    if (!isConnected())
        return std::nullopt;
    xcb_connection_t* c = m_state->xcb;
    // Both requests go out before either reply is awaited, one round trip instead of two. A window
    // that is gone gives null replies.
    auto attributesCookie = xcb_get_window_attributes(c, window);
    auto geometryCookie = xcb_get_geometry(c, window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
}

std::optional<QImage> ScreenCapture::capture(const CaptureFilter& filter, QSize size) const
{
    // Comes before the connection check, because a portal stream needs no X server.
    if (filter.kind == CaptureFilter::Kind::Portal)
        return filter.portalStream ? filter.portalStream->capture(size) : std::nullopt;
    // The pixels are wrapped below without swapping bytes, so a server that sends the most
    // significant byte first gets no picture.
    if (!isConnected() || !m_state->screen || size.isEmpty() || !m_state->lsbFirst)
        return std::nullopt;
    xcb_connection_t* c = m_state->xcb;
    xcb_drawable_t drawable = m_state->screen->root;
    QRect area;
    uint8_t depth = m_state->screen->root_depth;

    if (filter.kind == CaptureFilter::Kind::Display) {
        for (const DisplayInfo& display : displays()) {
            if (display.name == filter.displayName) {
                area = display.geometry;
                break;
            }
        }
        // The server refuses a root image that reaches outside the screen, so the area is cut:
        // 1920 wide at x 1000 on a 2560 wide screen becomes 1560.
        const QRect screenRect(0, 0, m_state->screen->width_in_pixels, m_state->screen->height_in_pixels);
        area = area.intersected(screenRect);
    } else {
        const xcb_window_t window = filter.windowId;
        auto attributesCookie = xcb_get_window_attributes(c, window);
        auto geometryCookie = xcb_get_geometry(c, window);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        drawable = window;
        // A window may have another depth than the root, so its own is tested below. The area
        // starts at 0,0 because the window itself is the drawable.
        depth = geometry->depth;
        area = QRect(0, 0, geometry->width, geometry->height);
    }
    if (area.isEmpty() || !m_state->depthsWith32Bits.contains(depth))
        return std::nullopt;

    const int width = area.width();
    const int height = area.height();
    // Widened before multiplying, so a large area cannot overflow int. Rows of 32-bit pixels have
    // no padding.
    const size_t bytes = size_t(width) * size_t(height) * 4;

    QMutexLocker lock(&m_state->mutex);
    // Declared outside the branch because the reply owns its pixels and must last until they are
    // scaled.
    XcbReply<xcb_get_image_reply_t> plainReply;
    const uchar* pixels = nullptr;
    if (m_state->shm && m_state->ensureSegment(bytes)) {
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(width),
                              uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_state->shmSegment, 0),
            nullptr));
        // The pixels are in the segment once the reply has come. A refusal ends the capture
        // without trying GetImage.
        if (!reply)
            return std::nullopt;
        pixels = static_cast<const uchar*>(m_state->shmAddress);
    } else {
        plainReply.reset(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()),
                                              int16_t(area.y()), uint16_t(width), uint16_t(height), ~0u),
                                nullptr));
        // A shorter reply is refused, because the wrapper below would read past its end.
        if (!plainReply || size_t(xcb_get_image_data_length(plainReply.get())) < bytes)
            return std::nullopt;
        pixels = xcb_get_image_data(plainReply.get());
    }

    // Wraps the server's pixels without copying; scaling makes the image we keep. A scaling that
    // keeps the size hands back the wrapper itself, whose pixels the next capture overwrites or
    // unmaps once the lock is let go: then the copy is made here.
    const QImage source(pixels, width, height, width * 4, QImage::Format_RGB32);
    QImage scaled = source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == source.size())
        scaled = source.copy();
    // From here scaled owns its pixels, so another capture may overwrite the segment.
    lock.unlock();

    // The fourth byte of an X pixel is padding; QImage's RGB32 wants it opaque.
    for (int y = 0; y < scaled.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(scaled.scanLine(y));
        for (int x = 0; x < scaled.width(); ++x)
            line[x] |= 0xff000000u;
    }
    if (scaled.size() == size)
        return scaled;
    // A 1920x1080 source for 1440x900 scales by 0.75, the smaller of 0.75 and 0.83, to 1440x810.
    // It is drawn at y (900 - 810) / 2 = 45, between two black bars.
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2),
                      scaled);
    painter.end();
    return canvas;
}

} // namespace corvinta
