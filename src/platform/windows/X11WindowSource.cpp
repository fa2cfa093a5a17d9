#include "X11WindowSource.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace corvinta {

struct X11WindowSource::Connection
{
    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = 0;

    ~Connection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (xcb)
            xcb_disconnect(xcb);
    }
};

namespace {

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

QString propertyText(const xcb_get_property_reply_t* reply, bool utf8)
{
    if (!reply || reply->format != 8)
        return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    int length = xcb_get_property_value_length(reply);
    // Some clients include the terminating zero.
    while (length > 0 && data[length - 1] == '\0')
        --length;
    return utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
}

} // namespace

X11WindowSource::X11WindowSource(QByteArray displayName, QObject* parent)
    : WindowSource(parent), m_displayName(std::move(displayName))
{
    ensureConnected();
}

X11WindowSource::~X11WindowSource()
{
    disconnectServer();
}

bool X11WindowSource::accessGranted()
{
    return ensureConnected();
}

bool X11WindowSource::ensureConnected()
{
    if (m_connection && xcb_connection_has_error(m_connection->xcb))
        disconnectServer();
    if (m_connection)
        return true;

    auto connection = std::make_unique<Connection>();
    connection->xcb =
        xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &connection->screen);
    if (!connection->xcb || xcb_connection_has_error(connection->xcb))
        return false;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection->xcb, &connection->ewmh);
    if (!xcb_ewmh_init_atoms_replies(&connection->ewmh, cookies, nullptr))
        return false;
    connection->ewmhReady = true;
    if (connection->screen < 0 || connection->screen >= connection->ewmh.nb_screens)
        return false;
    connection->root = connection->ewmh.screens[connection->screen]->root;

    // Property changes on the root window tell of new clients and of activation.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection->xcb, connection->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->xcb);

    m_connection = std::move(connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection->xcb), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowSource::readEvents);

    const QList<WindowId> clients = readClientList();
    m_knownClients = QSet<WindowId>(clients.begin(), clients.end());
    m_activeWindow = readActiveWindow();
    scheduleEventRead();
    return true;
}

void X11WindowSource::disconnectServer()
{
    // May run inside the notifier's own signal: let the event loop delete it.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_connection.reset();
    m_knownClients.clear();
    m_activeWindow = 0;
}

QList<WindowId> X11WindowSource::readClientList()
{
    QList<WindowId> result;
    xcb_ewmh_get_windows_reply_t list;
    if (xcb_ewmh_get_client_list_reply(&m_connection->ewmh,
                                       xcb_ewmh_get_client_list(&m_connection->ewmh, m_connection->screen),
                                       &list, nullptr)) {
        result.reserve(int(list.windows_len));
        for (uint32_t i = 0; i < list.windows_len; ++i)
            result.append(list.windows[i]);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    return result;
}

WindowId X11WindowSource::readActiveWindow()
{
    xcb_window_t active = 0;
    if (!xcb_ewmh_get_active_window_reply(
            &m_connection->ewmh, xcb_ewmh_get_active_window(&m_connection->ewmh, m_connection->screen),
            &active, nullptr))
        return 0;
    return active;
}

QList<WindowInfo> X11WindowSource::clientWindows()
{
    if (!ensureConnected())
        return {};
    xcb_connection_t* c = m_connection->xcb;
    xcb_ewmh_connection_t& ewmh = m_connection->ewmh;
    const QList<WindowId> ids = readClientList();

    // Ask for every property of every window first, then collect: one round trip in all.
    struct Cookies
    {
        xcb_get_property_cookie_t netName, name, wmClass, pid, type;
    };
    QList<Cookies> cookies;
    cookies.reserve(ids.size());
    for (WindowId id : ids) {
        cookies.append({
            xcb_get_property(c, 0, id, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 0, 4096),
            xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            xcb_get_property(c, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
            xcb_get_property(c, 0, id, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, id, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 32),
        });
    }

    QList<WindowInfo> windows;
    windows.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        WindowInfo info;
        info.id = ids[i];
        XcbReply<xcb_get_property_reply_t> netName(xcb_get_property_reply(c, cookies[i].netName, nullptr));
        XcbReply<xcb_get_property_reply_t> name(xcb_get_property_reply(c, cookies[i].name, nullptr));
        XcbReply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, cookies[i].wmClass, nullptr));
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, cookies[i].pid, nullptr));
        XcbReply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, cookies[i].type, nullptr));
        // A window that vanished between the list and the properties answers with errors
        // (freed by xcb since no error pointer is passed) and no replies: leave it out.
        if (!wmClass && !netName && !name)
            continue;

        info.title = propertyText(netName.get(), true);
        if (info.title.isEmpty() && name)
            info.title = propertyText(name.get(), name->type == ewmh.UTF8_STRING);

        if (wmClass && wmClass->format == 8) {
            const auto* data = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const int length = xcb_get_property_value_length(wmClass.get());
            const int instanceLength = int(strnlen(data, size_t(length)));
            info.instanceName = QString::fromLatin1(data, instanceLength);
            if (instanceLength + 1 < length) {
                const char* cls = data + instanceLength + 1;
                info.className =
                    QString::fromLatin1(cls, int(strnlen(cls, size_t(length - instanceLength - 1))));
            }
        }
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
            info.pid = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));

        if (type && type->format == 32 && xcb_get_property_value_length(type.get()) >= 4) {
            // The first type the window names is the one it prefers.
            const xcb_atom_t first = *static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            if (first == ewmh._NET_WM_WINDOW_TYPE_NORMAL)
                info.type = WindowInfo::Type::Normal;
            else if (first == ewmh._NET_WM_WINDOW_TYPE_DIALOG)
                info.type = WindowInfo::Type::Dialog;
            else if (first == ewmh._NET_WM_WINDOW_TYPE_UTILITY)
                info.type = WindowInfo::Type::Utility;
            else
                info.type = WindowInfo::Type::Other;
        }
        windows.append(info);
    }
    // Events may have been read from the socket while waiting for the replies.
    scheduleEventRead();
    return windows;
}

void X11WindowSource::scheduleEventRead()
{
    if (m_eventReadScheduled)
        return;
    m_eventReadScheduled = true;
    QMetaObject::invokeMethod(this, &X11WindowSource::readEvents, Qt::QueuedConnection);
}

void X11WindowSource::readEvents()
{
    m_eventReadScheduled = false;
    if (!m_connection)
        return;
    bool clientListTouched = false;
    bool activeTouched = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->xcb)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_connection->root) {
                if (notify->atom == m_connection->ewmh._NET_CLIENT_LIST)
                    clientListTouched = true;
                else if (notify->atom == m_connection->ewmh._NET_ACTIVE_WINDOW)
                    activeTouched = true;
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection->xcb)) {
        disconnectServer();
        return;
    }
    if (clientListTouched)
        clientListChanged();
    if (activeTouched && m_connection) {
        const WindowId active = readActiveWindow();
        if (active != m_activeWindow) {
            m_activeWindow = active;
            if (active != 0)
                Q_EMIT activeWindowChanged(active);
        }
    }
    // The round trips above may have read further events from the socket.
    if (m_connection && (clientListTouched || activeTouched))
        scheduleEventRead();
}

void X11WindowSource::clientListChanged()
{
    const QList<WindowId> clients = readClientList();
    QList<WindowId> added;
    for (WindowId id : clients) {
        if (!m_knownClients.contains(id))
            added.append(id);
    }
    m_knownClients = QSet<WindowId>(clients.begin(), clients.end());
    for (WindowId id : added)
        Q_EMIT clientAdded(id);
}

} // namespace corvinta
