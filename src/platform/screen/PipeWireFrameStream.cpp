/*
 * Receives the video frames of one PipeWire node and keeps the newest as an RGB32 image, scaled
 * when asked for. open() connects; from then on PipeWire's thread fixes the format in
 * onParamChanged() and passes each buffer from onProcess() through takeFrame() to storeFrame().
 * Readers on other threads get the picture under m_mutex. Errors, a vanished node and close() all
 * meet in markEnded(), which keeps the first reason and stops further frames from being stored.
 * Signals are queued to the object's own thread, and teardown() stops PipeWire's thread before the
 * object is freed.
 */
#include "PipeWireFrameStream.h"

#include "ImageFit.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

namespace corvinta {

namespace {

void initialisePipeWire()
{
    // The library is set up once per process, even when several threads open their first stream
    // together.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// What a frame of `format` is to QImage, or Invalid for formats that are not offered.
QImage::Format imageFormatOf(spa_video_format format)
{
    // The fourth byte is treated as padding in both byte orders, so alpha in the BGRA and RGBA
    // variants is ignored.
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return QImage::Format_RGB32; // B, G, R, X in memory on little-endian machines
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return QImage::Format_RGBX8888;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

// Holds the PipeWire objects of one stream and receives their events. connect() makes them in the
// order loop, context, core, registry, stream, and teardown() releases them so that nothing
// outlives what it depends on.
struct PipeWireFrameStream::Loop
{
    PipeWireFrameStream* owner = nullptr;
    quint32 nodeId = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    // Set on PipeWire's thread when the format is fixed; read there only.
    spa_video_info_raw format{};
    // Stays Invalid until a usable format was agreed; takeFrame() drops every buffer until then.
    QImage::Format imageFormat = QImage::Format_Invalid;

    static void onCoreError(void* data, uint32_t id, int, int res, const char* message)
    {
        auto* self = static_cast<Loop*>(data);
        // Only an error of the connection itself ends the stream here; the stream's own errors
        // arrive in onStateChanged(). `res` is a negative errno, so -32 is looked up as 32, a
        // broken pipe on Linux.
        if (id == PW_ID_CORE)
            self->owner->markEnded(QStringLiteral("PipeWire: ") + QString::fromUtf8(message ? message : "") +
                                   QStringLiteral(" (") + QString::fromUtf8(std::strerror(-res)) + u')');
    }

    static void onGlobalRemove(void* data, uint32_t id)
    {
        auto* self = static_cast<Loop*>(data);
        // The registry reports the removal of all kinds of objects; only the captured node
        // matters.
        if (id == self->nodeId)
            self->owner->markEnded(QStringLiteral("the stream's node went away"));
    }

    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<Loop*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            self->owner->markEnded(QStringLiteral("stream error: ") + QString::fromUtf8(error ? error : ""));
        else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)
            self->owner->markEnded(QStringLiteral("the stream was disconnected"));
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<Loop*>(data);
        // A null param means the format was cleared, which leaves nothing to parse.
        if (!param || id != SPA_PARAM_Format)
            return;
        uint32_t mediaType = 0;
        uint32_t mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw raw{};
        if (spa_format_video_raw_parse(param, &raw) < 0)
            return;
        // Buffers carry no picture size of their own, so takeFrame() relies on the size and pixel
        // order kept here.
        self->format = raw;
        self->imageFormat = imageFormatOf(raw.format);

        // Buffers we can read with the CPU, and the header that marks corrupted frames.
        uint8_t buffer[512];
        // The builder writes both objects into the stack buffer and returns pointers into it, so
        // they have to be used before this function returns.
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[2];
        // The data type is a mask with one bit per memory kind. Offering only memory descriptors
        // and plain pointers leaves out graphics buffers that the CPU might not be able to read.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
        // Answers the format with our buffer needs, so that PipeWire can go on to set up the
        // buffers.
        pw_stream_update_params(self->stream, params, 2);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<Loop*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer)
            return;
        // takeFrame() may drop the frame, but the buffer goes back in either case; buffers that
        // were kept would drain the pool and stall the stream. The pixels must be copied before
        // that, because the producer then reuses the memory.
        self->takeFrame(buffer->buffer);
        pw_stream_queue_buffer(self->stream, buffer);
    }

    void takeFrame(spa_buffer* buffer)
    {
        if (imageFormat == QImage::Format_Invalid || buffer->n_datas < 1)
            return;
        // The header is optional: without one the frame is accepted, and the chunk flags below
        // still apply.
        const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
            return;
        const spa_data& plane = buffer->datas[0];
        // An empty chunk carries no new picture, so the frame stored before it stays the latest.
        if (!plane.data || !plane.chunk || plane.chunk->size == 0 ||
            (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return;
        const int width = int(format.size.width);
        const int height = int(format.size.height);
        // A missing stride is taken as tightly packed rows of four bytes a pixel: 1920 pixels give
        // 7680 bytes. A stride shorter than one row is refused below.
        const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
        if (width <= 0 || height <= 0 || stride < width * 4)
            return;
        // The offset wraps within the buffer's size; the lower bound of 1 avoids a division by
        // zero when that size is 0.
        const size_t offset = plane.chunk->offset % std::max<uint32_t>(plane.maxsize, 1);
        // All rows have to lie inside the mapped memory. 1080 rows of 7680 bytes need 8294400
        // bytes after the offset. The sum is made in size_t so that large frames do not overflow
        // an int.
        if (offset + size_t(stride) * size_t(height) > plane.maxsize)
            return;
        const auto* pixels = static_cast<const uchar*>(plane.data) + offset;
        // The inner QImage only wraps PipeWire's memory. Converting from RGBX8888 makes new
        // pixels, while RGB32 input would go on pointing into the buffer.
        QImage frame =
            QImage(pixels, width, height, stride, imageFormat).convertToFormat(QImage::Format_RGB32);
        if (imageFormat == QImage::Format_RGB32) {
            // The conversion above was none: copy, and make the padding byte opaque.
            frame = frame.copy();
            // A pixel of 0x00123456 becomes 0xff123456.
            for (int y = 0; y < frame.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
                for (int x = 0; x < frame.width(); ++x)
                    line[x] |= 0xff000000u;
            }
        }
        owner->storeFrame(std::move(frame));
    }

    // The event tables name only the events we use; the rest stay null.
    static pw_core_events makeCoreEvents()
    {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = &Loop::onCoreError;
        return events;
    }
    static pw_registry_events makeRegistryEvents()
    {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global_remove = &Loop::onGlobalRemove;
        return events;
    }
    static pw_stream_events makeStreamEvents()
    {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = &Loop::onStateChanged;
        events.param_changed = &Loop::onParamChanged;
        events.process = &Loop::onProcess;
        return events;
    }
    // A listener keeps a pointer to its table, not a copy, so the tables are static and outlive
    // every stream.
    inline static const pw_core_events coreEvents = makeCoreEvents();
    inline static const pw_registry_events registryEvents = makeRegistryEvents();
    inline static const pw_stream_events streamEvents = makeStreamEvents();

    // Connects; false (with errno set) when the remote cannot be reached.
    bool connect(int fd, const QString& remoteName)
    {
        // A failure at any step below leaves the earlier objects in place; the caller runs
        // teardown(), which releases whatever exists.
        loop = pw_thread_loop_new("corvinta-pipewire", nullptr);
        if (!loop)
            return false;
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        if (!context || pw_thread_loop_start(loop) < 0)
            return false;
        // The loop's thread is running from here on, so its objects may be touched only under this
        // lock, and every return below has to unlock it.
        pw_thread_loop_lock(loop);
        if (fd >= 0) {
            // PipeWire closes the descriptor it is given.
            const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            core = own >= 0 ? pw_context_connect_fd(context, own, nullptr, 0) : nullptr;
        } else {
            // Null properties select the default remote.
            pw_properties* props =
                remoteName.isEmpty()
                    ? nullptr
                    : pw_properties_new(PW_KEY_REMOTE_NAME, remoteName.toUtf8().constData(), nullptr);
            core = pw_context_connect(context, props, 0);
        }
        if (!core) {
            pw_thread_loop_unlock(loop);
            return false;
        }
        pw_core_add_listener(core, &coreListener, &coreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
        stream = pw_stream_new(core, "Corvinta screen",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream) {
            pw_thread_loop_unlock(loop);
            return false;
        }
        // Added before the stream is connected, so that the first state and format events are not
        // missed.
        pw_stream_add_listener(stream, &streamListener, &streamEvents, this);

        uint8_t buffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        // The default size is only a preference; anything between the two limits is accepted, so
        // the source's own size can win.
        spa_rectangle defaultSize{1920, 1080};
        spa_rectangle minSize{1, 1};
        spa_rectangle maxSize{16384, 16384};
        // A few frames a second are plenty for still pictures; the desktop may send fewer.
        spa_fraction defaultRate{5, 1};
        // A minimum of 0/1 also admits sources that announce a variable rate.
        spa_fraction minRate{0, 1};
        spa_fraction maxRate{60, 1};
        const spa_pod* params[1];
        // The first value of a choice is its default, so BGRx is named twice: five values stand
        // for one preference and four alternatives.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
        // Mapping the buffers is what gives takeFrame() a readable data pointer. As real-time
        // processing is not requested, onProcess() runs on the loop's thread like the other
        // events, so they share the format fields without a lock.
        const int connected = pw_stream_connect(
            stream, PW_DIRECTION_INPUT, nodeId,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        pw_thread_loop_unlock(loop);
        if (connected < 0) {
            // The call returns a negative errno; it is stored as a positive one, where open()
            // reads the reason.
            errno = -connected;
            return false;
        }
        return true;
    }

    // Stops PipeWire's thread; no callback runs after it returns.
    void teardown()
    {
        // May be called again, or after a connect() that failed halfway: each object is checked,
        // and its pointer cleared once it is released.
        if (loop)
            pw_thread_loop_lock(loop);
        if (stream) {
            // The listener goes first, so that destroying the stream does not report a disconnect
            // to the owner.
            spa_hook_remove(&streamListener);
            pw_stream_destroy(stream);
            stream = nullptr;
        }
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
            core = nullptr;
        }
        if (loop) {
            // Stopping waits for the loop's thread to end. That thread may need the lock to get
            // there, so the lock is released first. For the same reason teardown() must not be
            // called from a PipeWire callback.
            pw_thread_loop_unlock(loop);
            pw_thread_loop_stop(loop);
        }
        // The context uses the loop, so it goes after the thread has stopped and before the loop
        // itself.
        if (context) {
            pw_context_destroy(context);
            context = nullptr;
        }
        if (loop) {
            pw_thread_loop_destroy(loop);
            loop = nullptr;
        }
    }
};

PipeWireFrameStream::PipeWireFrameStream() : m_loop(std::make_unique<Loop>())
{
    m_loop->owner = this;
}

PipeWireFrameStream::~PipeWireFrameStream()
{
    // After close() or the deleter of open() this finds nothing left to release.
    m_loop->teardown();
}

std::shared_ptr<PipeWireFrameStream> PipeWireFrameStream::open(int fd, quint32 nodeId,
                                                               const QString& remoteName)
{
    initialisePipeWire();
    // The last holder may be a worker thread: PipeWire's thread is stopped there at once, and the
    // object itself is deleted on its own thread.
    std::shared_ptr<PipeWireFrameStream> stream(new PipeWireFrameStream(), [](PipeWireFrameStream* s) {
        // Done before either kind of deletion, so no callback can reach the object while it waits
        // for deleteLater().
        s->m_loop->teardown();
        if (s->thread() == QThread::currentThread())
            delete s;
        else
            s->deleteLater();
    });
    stream->m_nodeId = nodeId;
    // connect() targets this node and onGlobalRemove() compares with it, so it is set first.
    stream->m_loop->nodeId = nodeId;
    // A failed connection still returns a stream, never null: it has already ended and endReason()
    // tells why. ended() is queued, so a caller that connects to it right after open() still gets
    // it.
    if (!stream->m_loop->connect(fd, remoteName)) {
        // Read before teardown(), whose own calls may change errno.
        const QString reason =
            QStringLiteral("cannot connect to PipeWire: ") + QString::fromUtf8(std::strerror(errno));
        stream->m_loop->teardown();
        stream->markEnded(reason);
    }
    return stream;
}

std::optional<QImage> PipeWireFrameStream::latestFrame() const
{
    QMutexLocker lock(&m_mutex);
    // An ended stream gives no picture, so a stale frame is never taken for the current screen.
    if (m_ended || m_latest.isNull())
        return std::nullopt;
    return m_latest;
}

std::optional<QImage> PipeWireFrameStream::capture(QSize size) const
{
    if (size.isEmpty())
        return std::nullopt;
    const std::optional<QImage> frame = latestFrame(); // shares the pixels; no copy under the lock
    if (!frame)
        return std::nullopt;
    return fitImage(*frame, size);
}

QString PipeWireFrameStream::endReason() const
{
    QMutexLocker lock(&m_mutex);
    return m_endReason;
}

void PipeWireFrameStream::close()
{
    // PipeWire's thread is stopped first, so no frame can arrive after the end is marked. If the
    // stream had already ended, the earlier reason stays.
    m_loop->teardown();
    markEnded(QStringLiteral("closed"));
}

void PipeWireFrameStream::markEnded(const QString& reason)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        m_endReason = reason;
        m_latest = QImage();
    }
    // Posted outside the lock and queued, because this may run on PipeWire's thread while
    // receivers belong on the object's own.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection);
}

void PipeWireFrameStream::storeFrame(QImage frame)
{
    {
        QMutexLocker lock(&m_mutex);
        // A frame that was still being converted when the stream ended is dropped here.
        if (m_ended)
            return;
        m_latest = std::move(frame);
    }
    ++m_frames;
    // At most one notification waits in the event queue: if ten frames arrive before the
    // receiver's thread gets to it, frameReceived() is emitted once and latestFrame() gives the
    // tenth.
    if (!m_framePosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the signal, so a frame stored while the slots run posts a new
                // notification.
                m_framePosted = false;
                Q_EMIT frameReceived();
            },
            Qt::QueuedConnection);
    }
}

} // namespace corvinta
