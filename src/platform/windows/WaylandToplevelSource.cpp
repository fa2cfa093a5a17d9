#include "WaylandToplevelSource.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <utility>
#include <wayland-client.h>

namespace corvinta {

namespace {
// The highest version whose events the source handles (version 3 adds the parent event).
constexpr uint32_t kManagerVersion = 3;
constexpr WindowId kFirstToplevelId = 0x80000001u;
} // namespace

struct WaylandToplevelSource::Toplevel
{
    Connection* connection = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    WindowId id = 0;
    // What the compositor sent since its last done event, and what that event made current.
    QString pendingTitle, pendingAppId;
    bool pendingActivated = false;
    QString title, appId;
    bool activated = false;
    // A toplevel is listed from its first done event on.
    bool listed = false;

    ~Toplevel()
    {
        if (handle)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
};

struct WaylandToplevelSource::Connection
{
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    // In the order the compositor announced them: oldest first.
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    WindowId* nextId = nullptr;
    // Signals owed to the listeners, emitted from the event loop.
    QList<WindowId> added;
    WindowId activated = 0;

    ~Connection()
    {
        // Handles and the manager go before the registry and the display they came from.
        toplevels.clear();
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    void remove(Toplevel* toplevel)
    {
        toplevels.erase(std::remove_if(toplevels.begin(), toplevels.end(),
                                       [toplevel](const auto& t) { return t.get() == toplevel; }),
                        toplevels.end());
    }
};

namespace {

using Toplevel = WaylandToplevelSource::Toplevel;
using Connection = WaylandToplevelSource::Connection;

void handleTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
{
    static_cast<Toplevel*>(data)->pendingTitle = QString::fromUtf8(title);
}

void handleAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
{
    static_cast<Toplevel*>(data)->pendingAppId = QString::fromUtf8(appId);
}

void handleOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void handleOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void handleState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->pendingActivated = false;
    const auto* values = static_cast<const uint32_t*>(state->data);
    for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i) {
        if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
            toplevel->pendingActivated = true;
    }
}

void handleDone(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->title = toplevel->pendingTitle;
    toplevel->appId = toplevel->pendingAppId;
    const bool becameActive = toplevel->pendingActivated && !toplevel->activated;
    toplevel->activated = toplevel->pendingActivated;
    if (!toplevel->listed) {
        toplevel->listed = true;
        toplevel->connection->added.append(toplevel->id);
    }
    if (becameActive)
        toplevel->connection->activated = toplevel->id;
}

void handleClosed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    Connection* connection = toplevel->connection;
    connection->added.removeAll(toplevel->id);
    if (connection->activated == toplevel->id)
        connection->activated = 0;
    connection->remove(toplevel);
}

void handleParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    handleTitle, handleAppId, handleOutputEnter, handleOutputLeave,
    handleState, handleDone,  handleClosed,      handleParent,
};

void handleToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* connection = static_cast<Connection*>(data);
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->connection = connection;
    toplevel->handle = handle;
    toplevel->id = (*connection->nextId)++;
    if (*connection->nextId < kFirstToplevelId)
        *connection->nextId = kFirstToplevelId;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
    connection->toplevels.push_back(std::move(toplevel));
}

void handleFinished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    // The compositor sends no more toplevels; the ones known are closed one by one.
    auto* connection = static_cast<Connection*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(connection->manager);
    connection->manager = nullptr;
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {handleToplevel, handleFinished};

void handleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* connection = static_cast<Connection*>(data);
    if (connection->manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    connection->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(connection->manager, &kManagerListener, connection);
}

void handleGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {handleGlobal, handleGlobalRemove};

} // namespace

WaylandToplevelSource::WaylandToplevelSource(QByteArray displayName, QObject* parent)
    : WindowSource(parent), m_displayName(displayName.isEmpty() ? qgetenv("WAYLAND_DISPLAY") : displayName)
{
    ensureConnected();
}

WaylandToplevelSource::~WaylandToplevelSource()
{
    disconnectCompositor();
}

bool WaylandToplevelSource::connected()
{
    return ensureConnected();
}

bool WaylandToplevelSource::accessGranted()
{
    return ensureConnected() && m_connection->manager;
}

bool WaylandToplevelSource::titlesVisible()
{
    // Not a Wayland session: whatever lists the windows, it is not this source.
    if (m_displayName.isEmpty())
        return true;
    return accessGranted();
}

bool WaylandToplevelSource::ensureConnected()
{
    if (m_connection && wl_display_get_error(m_connection->display) != 0)
        disconnectCompositor();
    if (m_connection)
        return true;
    if (m_displayName.isEmpty())
        return false;

    auto connection = std::make_unique<Connection>();
    connection->nextId = &m_nextId;
    connection->display = wl_display_connect(m_displayName.constData());
    if (!connection->display)
        return false;
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &kRegistryListener, connection.get());
    // The globals, then the toplevels the manager announces with their first state.
    if (wl_display_roundtrip(connection->display) < 0 || wl_display_roundtrip(connection->display) < 0)
        return false;
    // The windows open at connection time are no news.
    connection->added.clear();
    connection->activated = 0;

    m_connection = std::move(connection);
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_connection->display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandToplevelSource::readEvents);
    return true;
}

void WaylandToplevelSource::disconnectCompositor()
{
    // May run inside the notifier's own signal: let the event loop delete it.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_connection.reset();
}

bool WaylandToplevelSource::roundTrip()
{
    if (wl_display_roundtrip(m_connection->display) < 0) {
        disconnectCompositor();
        return false;
    }
    scheduleSignals();
    return true;
}

QList<WindowInfo> WaylandToplevelSource::clientWindows()
{
    if (!ensureConnected() || !roundTrip() || !m_connection->manager)
        return {};
    QList<WindowInfo> windows;
    for (const auto& toplevel : m_connection->toplevels) {
        if (!toplevel->listed)
            continue;
        WindowInfo info;
        info.id = toplevel->id;
        info.title = toplevel->title;
        info.instanceName = toplevel->appId;
        info.className = toplevel->appId;
        info.type = WindowInfo::Type::Normal;
        windows.append(info);
    }
    return windows;
}

void WaylandToplevelSource::readEvents()
{
    if (!m_connection)
        return;
    wl_display* display = m_connection->display;
    // Events already queued (by a round trip) go first; then what the socket holds, without
    // waiting when a round trip has read it already.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            disconnectCompositor();
            return;
        }
    }
    pollfd socket{wl_display_get_fd(display), POLLIN, 0};
    if (::poll(&socket, 1, 0) > 0)
        wl_display_read_events(display);
    else
        wl_display_cancel_read(display);
    wl_display_dispatch_pending(display);
    wl_display_flush(display);
    if (wl_display_get_error(display) != 0) {
        disconnectCompositor();
        return;
    }
    scheduleSignals();
}

void WaylandToplevelSource::scheduleSignals()
{
    if (m_signalsScheduled || !m_connection ||
        (m_connection->added.isEmpty() && m_connection->activated == 0))
        return;
    m_signalsScheduled = true;
    QMetaObject::invokeMethod(this, &WaylandToplevelSource::emitSignals, Qt::QueuedConnection);
}

void WaylandToplevelSource::emitSignals()
{
    m_signalsScheduled = false;
    if (!m_connection)
        return;
    const QList<WindowId> added = std::exchange(m_connection->added, {});
    const WindowId activated = std::exchange(m_connection->activated, 0);
    for (WindowId id : added)
        Q_EMIT clientAdded(id);
    if (activated != 0)
        Q_EMIT activeWindowChanged(activated);
}

} // namespace corvinta
