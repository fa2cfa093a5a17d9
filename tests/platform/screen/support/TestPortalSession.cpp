/*
 * Builds a desktop portal of its own in a temporary folder: a D-Bus daemon, PipeWire, WirePlumber
 * and xdg-desktop-portal run as child processes, and this process plays the portal's screen-cast
 * back end. A client's request goes to the portal, which calls CreateSession, SelectSources and
 * Start on TestScreenCastBackend; Start creates a VideoSource and hands its PipeWire node id back.
 * The back end lives on the test's thread and answers only while that thread processes events.
 * Each VideoSource has a loop thread of its own, and the painted colour is an atomic shared
 * between the two sides.
 */
#include "TestPortalSession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/types.h>

namespace {

// Both the bus name claimed by the back end and the DBusName in the portal file; the portal finds
// the back end only if they agree.
const QString kBackendName = QStringLiteral("org.freedesktop.impl.portal.desktop.corvintatest");
// Marks restore data as written by Start(), and SelectSources() accepts no other vendor.
const QString kVendor = QStringLiteral("corvintatest");

// One element of the "streams" result, sent over D-Bus as (ua{sv}).
struct PortalStreamEntry
{
    uint node = 0;
    QVariantMap properties;
};

// The "restore_data" value, sent over D-Bus as (suv).
struct PortalRestoreData
{
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

// The order of the fields inside the structure is the wire format, so the reading operator has to
// mirror it exactly.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalStreamEntry& entry)
{
    argument.beginStructure();
    argument << entry.node << entry.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalStreamEntry& entry)
{
    argument.beginStructure();
    argument >> entry.node >> entry.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const PortalRestoreData& data)
{
    argument.beginStructure();
    // The last field is a QDBusVariant, so it travels as a D-Bus variant and not as the bare
    // string inside it.
    argument << data.vendor << data.version << data.data;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalRestoreData& data)
{
    argument.beginStructure();
    argument >> data.vendor >> data.version >> data.data;
    argument.endStructure();
    return argument;
}

} // namespace

// Has to stand at global scope, because the macro specialises a Qt template there.
// QVariant::fromValue() relies on it for these types.
Q_DECLARE_METATYPE(PortalStreamEntry)
Q_DECLARE_METATYPE(PortalRestoreData)

namespace corvinta::test {

namespace {

// One frame is 320 × 180 × 4 = 230400 bytes with a stride of 1280; the buffer parameters and
// onProcess() both compute it from these two.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// One PipeWire video source filled with the shared colour, 30 frames a second.
class VideoSource
{
public:
    // Returns only once the stream has settled or failed, so nodeId() can be read straight
    // afterwards. The callbacks run on the loop's thread, not on the caller's.
    explicit VideoSource(std::shared_ptr<std::atomic<quint32>> colour) : m_colour(std::move(colour))
    {
        m_loop = pw_thread_loop_new("test-video-source", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        pw_thread_loop_start(m_loop);
        // The loop's thread is running by now, so the core, stream and timer may only be touched
        // under its lock.
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect(m_context, nullptr, 0);
        // No PipeWire to connect to: the node id stays 0, which Start() reports as a failure, and
        // the destructor skips the parts that were never made.
        if (!m_core) {
            pw_thread_loop_unlock(m_loop);
            return;
        }
        m_stream = pw_stream_new(m_core, "test screen",
                                 pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE,
                                                   "Video", PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
        // Static, because the listener keeps a pointer to this table for as long as it is hooked
        // in.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &VideoSource::onState;
            e.param_changed = &VideoSource::onParam;
            e.process = &VideoSource::onProcess;
            return e;
        }();
        pw_stream_add_listener(m_stream, &m_listener, &events, this);
        // Created before the stream connects, since onState() arms it. Until then it does not
        // fire.
        m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), &VideoSource::onTimer, this);

        uint8_t buffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_rectangle size{kWidth, kHeight};
        spa_fraction rate{30, 1};
        const spa_pod* params[1];
        // Single values instead of ranges: a consumer gets BGRx at 320 × 180 and 30 frames a
        // second or no stream. The object lies in the stack buffer above, which therefore has to
        // last until the connect call.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
            SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        // As a driver the stream sets the pace of the graph itself, through the timer. Mapped
        // buffers are what give onProcess() a pointer to write to.
        pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        // The node id is known once the stream is set up.
        while (m_state != PW_STREAM_STATE_PAUSED && m_state != PW_STREAM_STATE_STREAMING &&
               m_state != PW_STREAM_STATE_ERROR)
            pw_thread_loop_wait(m_loop);
        // The wait above releases the lock while it sleeps, which lets onState() run and wake it.
        // An error ends the wait as well, so the id still has to be checked by the caller.
        m_nodeId = pw_stream_get_node_id(m_stream);
        pw_thread_loop_unlock(m_loop);
    }
    // Takes everything apart in the reverse order of its making, with the stream, timer and core
    // removed while the lock keeps the callbacks out.
    ~VideoSource()
    {
        if (!m_loop)
            return;
        pw_thread_loop_lock(m_loop);
        if (m_timer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        if (m_stream) {
            // Unhooked first, so destroying the stream cannot call back into this object.
            spa_hook_remove(&m_listener);
            pw_stream_destroy(m_stream);
        }
        if (m_core)
            pw_core_disconnect(m_core);
        // The lock has to be released before the stop, which waits for the loop's thread to end;
        // that thread may need the lock to get there.
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }

    quint32 nodeId() const { return m_nodeId; }

private:
    // Runs on the loop's thread with its lock held. Frames are only produced while a consumer
    // keeps the stream in the streaming state.
    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<VideoSource*>(data);
        self->m_state = state;
        if (state == PW_STREAM_STATE_STREAMING) {
            // One nanosecond and not zero, because a zero value would disarm the timer. The first
            // frame comes at once, the others every 33 ms, about 30 a second.
            timespec value{0, 1};
            timespec interval{0, 33 * 1000 * 1000};
            pw_loop_update_timer(pw_thread_loop_get_loop(self->m_loop), self->m_timer, &value, &interval,
                                 false);
        } else if (self->m_timer) {
            // Null times disarm the timer, so a paused stream triggers no more frames.
            pw_loop_update_timer(pw_thread_loop_get_loop(self->m_loop), self->m_timer, nullptr, nullptr,
                                 false);
        }
        // Wakes the constructor, which checks after each state change whether the stream has
        // settled.
        pw_thread_loop_signal(self->m_loop, false);
    }
    static void onParam(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<VideoSource*>(data);
        // A null parameter means that the format was cleared, and there are no buffers to describe
        // then.
        if (!param || id != SPA_PARAM_Format)
            return;
        uint8_t buffer[512];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[2];
        // Asks for four buffers but accepts two to eight, each a single memfd block that holds one
        // whole frame.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * kHeight * 4), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(kWidth * 4), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
        pw_stream_update_params(self->m_stream, params, 2);
    }
    static void onTimer(void* data, uint64_t)
    {
        auto* self = static_cast<VideoSource*>(data);
        // Starts a cycle of the graph, which leads to onProcess() being called for the next
        // buffer.
        pw_stream_trigger_process(self->m_stream);
    }
    static void onProcess(void* data)
    {
        auto* self = static_cast<VideoSource*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->m_stream);
        // The consumer still holds every buffer: this frame is dropped and the next tick tries
        // again.
        if (!buffer)
            return;
        spa_data& plane = buffer->buffer->datas[0];
        if (plane.data && plane.maxsize >= uint32_t(kWidth * kHeight * 4)) {
            // The top byte fills the unused X channel. The starting colour 0x204080 becomes
            // 0xff204080, stored as 80 40 20 ff on a little-endian machine.
            const quint32 pixel = 0xff000000u | self->m_colour->load();
            auto* pixels = static_cast<quint32*>(plane.data);
            for (int i = 0; i < kWidth * kHeight; ++i)
                pixels[i] = pixel; // B, G, R, X in memory
            plane.chunk->offset = 0;
            plane.chunk->size = kWidth * kHeight * 4;
            plane.chunk->stride = kWidth * 4;
        }
        // Also done when nothing was written, since a buffer that is not returned would be missing
        // from the pool.
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    // Shared with the back end and all its sources, so one store recolours every stream.
    std::shared_ptr<std::atomic<quint32>> m_colour;
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_source* m_timer = nullptr;
    spa_hook m_listener{};
    pw_stream_state m_state = PW_STREAM_STATE_UNCONNECTED;
    quint32 m_nodeId = 0;
};

} // namespace

// One portal session of the back end; the portal closes it through Close().
class TestScreenCastSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
public:
    explicit TestScreenCastSession(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}
    // Set by SelectSources() and read by Start(): true when the session continues an earlier grant
    // and needs no chooser.
    bool restores = false;
    uint persistMode = 0;
    // Empty until Start() makes the stream; liveStreams() counts the sessions that have one.
    std::unique_ptr<VideoSource> source;

public Q_SLOTS:
    // Ends in the back end's closeSession(), which takes this very object out of the session table
    // while the call is still on the stack.
    void Close() { m_onClose(); }

private:
    std::function<void()> m_onClose;
};

// The slots are called by the portal over D-Bus. Their return value is the portal's response code:
// 0 for success, 1 for a request the user declined, 2 for any other failure. The trailing results
// map is sent back as a further output argument.
class TestScreenCastBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.ScreenCast")
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint version READ version)
public:
    explicit TestScreenCastBackend(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~TestScreenCastBackend() override { m_sessions.clear(); }

    uint availableSourceTypes() const { return 1 | 2; }
    uint availableCursorModes() const { return 1 | 2; }
    // Persisting a grant belongs to version 4 of the interface, and the slots below use its
    // persist_mode and restore_data.
    uint version() const { return 4; }

    bool accepts = true;
    int chooserCalls = 0;
    int restoredStarts = 0;
    const std::shared_ptr<std::atomic<quint32>> colour = std::make_shared<std::atomic<quint32>>(0x204080);

    int liveStreams() const
    {
        int live = 0;
        for (const auto& session : m_sessions)
            live += session->source ? 1 : 0;
        return live;
    }
    void stopStreams()
    {
        // A copy of the keys, because closeSession() removes entries from the table during the
        // loop.
        const QStringList paths = m_sessions.keys();
        for (const QString& path : paths) {
            m_sessions.value(path)->source.reset();
            // Tells the portal that the session ended on the desktop's side, as when a user stops
            // the sharing. It is sent while the object still exists at that path.
            m_bus.send(QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.impl.portal.Session"),
                                                  QStringLiteral("Closed")));
            closeSession(path);
        }
    }

public Q_SLOTS:
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&,
                       const QVariantMap&, QVariantMap& results)
    {
        const QString path = session.path();
        // The path is captured by value, since the callback runs long after this call has
        // returned.
        auto object = std::make_shared<TestScreenCastSession>([this, path] { closeSession(path); });
        m_sessions.insert(path, object);
        // Exported before the reply goes out, because the portal may call Close() on this path as
        // soon as it has the answer. The table keeps the object alive meanwhile.
        m_bus.registerObject(path, object.get(), QDBusConnection::ExportAllSlots);
        results = {};
        return 0;
    }
    uint SelectSources(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&,
                       const QVariantMap& options, QVariantMap& results)
    {
        results = {};
        const auto found = m_sessions.constFind(session.path());
        // The session was never created or has been closed already.
        if (found == m_sessions.constEnd())
            return 2;
        (*found)->persistMode = options.value(QStringLiteral("persist_mode")).toUInt();
        if (options.contains(QStringLiteral("restore_data"))) {
            PortalRestoreData data;
            // A structure nested in a variant map arrives still marshalled, so it is read through
            // the operator above rather than by a plain conversion.
            options.value(QStringLiteral("restore_data")).value<QDBusArgument>() >> data;
            (*found)->restores =
                data.vendor == kVendor && data.data.variant().toString() == QStringLiteral("screen");
        }
        return 0;
    }
    // Makes the stream, after asking the pretend user unless the session is restored. A first
    // start with persist_mode 2 counts one chooser call and returns restore data; a second session
    // that brings this data back counts one restored start, and the chooser count stays at 1.
    uint Start(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QString&,
               const QVariantMap&, QVariantMap& results)
    {
        results = {};
        const auto found = m_sessions.constFind(session.path());
        if (found == m_sessions.constEnd())
            return 2;
        TestScreenCastSession& state = **found;
        // A restored session never reaches the chooser, so accepts = false does not stop it.
        if (state.restores) {
            ++restoredStarts;
        } else {
            ++chooserCalls;
            if (!accepts)
                return 1;
        }
        // Blocks this thread until the PipeWire stream has settled.
        state.source = std::make_unique<VideoSource>(colour);
        if (state.source->nodeId() == 0 || state.source->nodeId() == SPA_ID_INVALID)
            return 2;
        PortalStreamEntry entry;
        entry.node = state.source->nodeId();
        // Unsigned on purpose: the type of the value decides its D-Bus type, and the portal's
        // property is a "u".
        entry.properties.insert(QStringLiteral("source_type"), 1u);
        results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<PortalStreamEntry>{entry}));
        // Only a client that asked for persistence gets restore data. SelectSources() recognises
        // it by this vendor and the string "screen".
        if (state.persistMode > 0) {
            results.insert(QStringLiteral("persist_mode"), state.persistMode);
            results.insert(
                QStringLiteral("restore_data"),
                QVariant::fromValue(PortalRestoreData{kVendor, 1, QDBusVariant(QStringLiteral("screen"))}));
        }
        return 0;
    }

private:
    // Reached from Close() and from stopStreams(). For a path no longer in the table, take() gives
    // an empty pointer and nothing more happens.
    void closeSession(const QString& path)
    {
        m_bus.unregisterObject(path);
        // Deleted later: Close() may be running on it.
        if (std::shared_ptr<TestScreenCastSession> session = m_sessions.take(path)) {
            // The stream ends right now, although the session object lives on.
            session->source.reset();
            m_closed.append(session);
        }
    }

    QDBusConnection m_bus;
    QHash<QString, std::shared_ptr<TestScreenCastSession>> m_sessions;
    // Holds closed sessions until the back end itself is destroyed, which is never from within one
    // of their slots.
    QList<std::shared_ptr<TestScreenCastSession>> m_closed;
};

// Starts the services in the order in which they need each other: the bus, PipeWire, WirePlumber,
// the back end, and last the portal that looks for it. The first failure leaves its reason in
// m_error and returns with m_ok still unset; the destructor cleans up whatever was started until
// then.
TestPortalSession::TestPortalSession()
{
    // The types must be known to Qt D-Bus before a reply containing them is marshalled.
    qDBusRegisterMetaType<PortalStreamEntry>();
    qDBusRegisterMetaType<QList<PortalStreamEntry>>();
    qDBusRegisterMetaType<PortalRestoreData>();
    static std::once_flag once;
    // PipeWire is initialised once per process, however many sessions the tests create.
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString dir = m_dir.path();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The video sources of this process connect to this session's PipeWire.
    qputenv("PIPEWIRE_RUNTIME_DIR", dir.toUtf8());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every per-user folder points into the temporary one, so the services neither read nor change
    // the settings of the user running the tests.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state"));
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), dir + QStringLiteral("/portals"));
    // Has to match UseIn in the portal file below, which is how the portal picks this back end.
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("corvintatest"));
    // Keeps the children from using the real desktop's bus; the private address is added once it
    // is known.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // A bus that starts the permission store (where the portal keeps its grants) and no other
    // service of this machine.
    QDir().mkpath(dir + QStringLiteral("/services"));
    QFile store(dir + QStringLiteral("/services/org.freedesktop.impl.portal.PermissionStore.service"));
    store.open(QIODevice::WriteOnly);
    store.write("[D-BUS Service]\nName=org.freedesktop.impl.portal.PermissionStore\n"
                "Exec=/usr/libexec/xdg-permission-store\n");
    store.close();
    QFile config(dir + QStringLiteral("/bus.conf"));
    config.open(QIODevice::WriteOnly);
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                 "<type>session</type>\n<listen>unix:path=" +
                 dir.toUtf8() + "/bus</listen>\n<servicedir>" + dir.toUtf8() +
                 "/services</servicedir>\n"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n</busconfig>\n");
    config.close();
    m_bus.setProcessEnvironment(env);
    // Without forking the daemon stays this object's child and can be terminated later. It prints
    // its address on standard output, which is read below.
    if (!startProcess(m_bus, QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + dir + QStringLiteral("/bus.conf"),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}))
        return;
    QDeadlineTimer deadline(30000);
    // Waits in steps of 100 ms for up to 30 s. If no line came, the read below gives an empty
    // address and the start fails.
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        m_error = QStringLiteral("the session bus gave no address");
        return;
    }
    // Each process takes a copy of the environment, so this has to come before those of the
    // services that need the bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);

    m_pipewire.setProcessEnvironment(env);
    if (!startProcess(m_pipewire, QStringLiteral("pipewire"), {}))
        return;
    deadline = QDeadlineTimer(30000);
    // The socket file shows that PipeWire accepts clients, which WirePlumber and the video sources
    // depend on.
    while (!QFile::exists(dir + QStringLiteral("/pipewire-0")) && !deadline.hasExpired())
        QThread::msleep(20);
    m_wireplumber.setProcessEnvironment(env);
    if (!startProcess(m_wireplumber, QStringLiteral("wireplumber"), {}))
        return;

    // Connection names are global to the process, and a reused name would return the old
    // connection instead of a new one.
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128);
    m_backendBus =
        QDBusConnection::connectToBus(m_busAddress, QStringLiteral("test-portal-backend-") + suffix);
    // A connection separate from the back end's, so the client's calls travel over the bus as an
    // application's would.
    m_clientBus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("test-portal-client-") + suffix);
    if (!m_backendBus.isConnected() || !m_clientBus.isConnected()) {
        m_error = QStringLiteral("cannot connect to the session bus at ") + m_busAddress;
        return;
    }
    m_backend = std::make_unique<TestScreenCastBackend>(m_backendBus);
    // Exported before the name is claimed, so whoever sees the name on the bus also finds the
    // object.
    m_backendBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_backend.get(),
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    if (!m_backendBus.registerService(kBackendName)) {
        m_error = QStringLiteral("cannot own ") + kBackendName;
        return;
    }

    QDir().mkpath(dir + QStringLiteral("/portals"));
    // Written before the portal starts, since it reads the descriptions of its back ends at
    // startup.
    QFile portalFile(dir + QStringLiteral("/portals/corvintatest.portal"));
    portalFile.open(QIODevice::WriteOnly);
    portalFile.write("[portal]\nDBusName=" + kBackendName.toUtf8() +
                     "\nInterfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=corvintatest\n");
    portalFile.close();
    m_portal.setProcessEnvironment(env);
    if (!startProcess(m_portal, QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("-r")}))
        return;
    if (!waitForPortal())
        return;
    m_ok = true;
}

// Streams end first, while PipeWire and the portal still run. The store's process id is asked for
// while the bus can answer, and only then do the connections and processes go.
TestPortalSession::~TestPortalSession()
{
    // There is no back end when the constructor gave up early.
    if (m_backend)
        m_backend->stopStreams();
    // The permission store the bus started ends with this session too.
    qint64 storePid = 0;
    if (m_clientBus.isConnected()) {
        // The store was launched by the bus daemon, not through a QProcess, so the bus is the one
        // to ask for its process id.
        const QDBusReply<uint> pid = m_clientBus.interface()->servicePid(
            QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
        storePid = pid.isValid() ? pid.value() : 0;
    }
    m_backend.reset();
    m_clientBus = QDBusConnection(QString());
    m_backendBus = QDBusConnection(QString());
    // The reverse of the starting order, so no service loses one it depends on while it shuts
    // down.
    for (QProcess* process : {&m_portal, &m_wireplumber, &m_pipewire, &m_bus}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        // A process that ignores the polite request for 10 s is killed, so the tests cannot hang
        // here.
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
    }
    if (storePid > 0) {
        ::kill(pid_t(storePid), SIGTERM);
        // Signal 0 only tests whether the process exists. The wait lasts at most 100 × 20 ms = 2
        // s.
        for (int i = 0; i < 100 && ::kill(pid_t(storePid), 0) == 0; ++i)
            QThread::msleep(20);
    }
    // The services leave read-only files and folders behind (the document portal's mount
    // point among them); the temporary folder can only go once they are writable.
    QDirIterator entries(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // Folders also need the execute bit, without which their entries cannot be reached and
        // removed.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner |
                                        (QFileInfo(path).isDir() ? QFile::ExeOwner : QFile::Permissions()));
    }
}

// Sends the output to files named after the program, for example xdg-desktop-portal.log for the
// full path of the portal. Success means that the process runs, not that it is ready: callers wait
// for the sign of readiness themselves.
bool TestPortalSession::startProcess(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setStandardErrorFile(m_dir.filePath(QFileInfo(program).fileName() + QStringLiteral(".log")));
    // The bus's address comes on its standard output.
    if (&process != &m_bus)
        process.setStandardOutputFile(m_dir.filePath(QFileInfo(program).fileName() + QStringLiteral(".out")));
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        m_error = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    return true;
}

// Asks for the version of the portal's ScreenCast interface until an answer comes, for up to 60 s.
// The portal offers that interface only after it has found a back end for it, so an answer proves
// that the whole chain works.
bool TestPortalSession::waitForPortal()
{
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                          QStringLiteral("/org/freedesktop/portal/desktop"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.portal.ScreenCast") << QStringLiteral("version");
        // Asynchronous, because a blocking call would keep this thread from answering the portal's
        // own calls to the back end, and both would wait for each other.
        QDBusPendingCall pending = m_clientBus.asyncCall(get, 2000);
        // The back end answers the portal's questions on this thread meanwhile.
        while (!pending.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pending.isError())
            return true;
        // An error is normal while the portal is still starting; once its process has ended,
        // further attempts are pointless.
        if (m_portal.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("xdg-desktop-portal ended: ") +
                      QString::fromUtf8(m_portal.readAllStandardError());
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    m_error = QStringLiteral("xdg-desktop-portal offers no screen casting");
    return false;
}

// Applies to later starts that reach the chooser. It needs the back end, which exists whenever
// ok() is true.
void TestPortalSession::setChooserAccepts(bool accepts)
{
    m_backend->accepts = accepts;
}

int TestPortalSession::chooserCalls() const
{
    // -1 tells a session without a back end from one whose chooser was not asked yet.
    return m_backend ? m_backend->chooserCalls : -1;
}

int TestPortalSession::restoredStarts() const
{
    return m_backend ? m_backend->restoredStarts : -1;
}

void TestPortalSession::paint(const QColor& colour)
{
    // The alpha byte is removed, so Qt::red is stored as 0xff0000. Running streams show the new
    // colour from their next frame on.
    m_backend->colour->store(colour.rgb() & 0xffffffu);
}

void TestPortalSession::stopStreams()
{
    m_backend->stopStreams();
}

int TestPortalSession::liveStreams() const
{
    return m_backend ? m_backend->liveStreams() : 0;
}

} // namespace corvinta::test

#include "TestPortalSession.moc"
