#include "X11TestSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>
#include <cstring>

namespace {
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

void waitShortly()
{
    QThread::msleep(10);
}
} // namespace

bool X11TestSession::startServer(QSize screenSize, const QString& display)
{
    QStringList arguments;
    if (!display.isEmpty())
        arguments << display;
    arguments << QStringLiteral("-displayfd") << QStringLiteral("1") << QStringLiteral("-screen")
              << QStringLiteral("0")
              << QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height())
              << QStringLiteral("-nolisten") << QStringLiteral("tcp") << QStringLiteral("-br");
    m_xvfb.setProgram(QStringLiteral("Xvfb"));
    m_xvfb.setArguments(arguments);
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.start();
    if (!m_xvfb.waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    // It writes the display's number once it accepts clients, or ends (a taken display). The
    // limit is for a server that hangs: on a machine far busier than its cores a start takes
    // more than ten seconds.
    QDeadlineTimer deadline(60000);
    QByteArray number;
    while (!number.contains('\n') && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running) {
        m_xvfb.waitForReadyRead(100);
        number += m_xvfb.readAllStandardOutput();
    }
    number += m_xvfb.readAllStandardOutput();
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb named no display");
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(1000);
        }
        return false;
    }
    m_displayName = ':' + number.trimmed();
    return true;
}

X11TestSession::X11TestSession(bool windowManager, QSize screenSize, bool ownDisplayRange)
{
    bool started = false;
    if (ownDisplayRange) {
        const int first = 1000 + int(QCoreApplication::applicationPid() % 14000) * 4;
        for (int display = first; display < first + 4 && !started; ++display)
            started = startServer(screenSize, QStringLiteral(":%1").arg(display));
    } else {
        // Servers started side by side may pick the same free number: the later one ends at
        // once, and takes the next free number when started again. One that hung was killed
        // (a crash exit) and is not started again.
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            started = startServer(screenSize, QString());
            if (!started && m_xvfb.exitStatus() != QProcess::NormalExit)
                break;
        }
    }
    if (!started)
        return;
    m_xcb = xcb_connect(m_displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_xcb)) {
        m_error = QStringLiteral("cannot connect to ") + QString::fromLatin1(m_displayName);
        return;
    }
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data;

    if (windowManager) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_displayName));
        m_openbox.setProcessEnvironment(environment);
        m_openbox.setProgram(QStringLiteral("openbox"));
        m_openbox.setArguments({QStringLiteral("--sm-disable")});
        m_openbox.setStandardOutputFile(QProcess::nullDevice());
        m_openbox.setStandardErrorFile(QProcess::nullDevice());
        m_openbox.start();
        if (!m_openbox.waitForStarted(5000)) {
            m_error = QStringLiteral("openbox did not start");
            return;
        }
        // The window manager is ready once it names its check window on the root.
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        bool ready = false;
        QDeadlineTimer wmDeadline(10000);
        while (!ready && !wmDeadline.hasExpired()) {
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                m_xcb, xcb_get_property(m_xcb, 0, root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr));
            ready = reply && xcb_get_property_value_length(reply.get()) >= 4;
            if (!ready)
                waitShortly();
        }
        if (!ready) {
            m_error = QStringLiteral("openbox did not take the screen");
            return;
        }
        // It names the check window before it takes over mapping: a window mapped in between
        // stays unmanaged. Map a probe again until the window manager takes it.
        m_ok = true;
        const xcb_window_t probe = createWindow({.title = QStringLiteral("probe")});
        bool managed = false;
        for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
            managed = waitForClient(probe, true, 250);
            if (!managed) {
                xcb_unmap_window(m_xcb, probe);
                xcb_map_window(m_xcb, probe);
                sync();
            }
        }
        destroyWindow(probe);
        m_ok = managed && waitForClient(probe, false, 10000);
        if (!m_ok)
            m_error = QStringLiteral("openbox manages no windows");
        return;
    }
    m_ok = true;
}

X11TestSession::~X11TestSession()
{
    if (m_xcb)
        xcb_disconnect(m_xcb);
    for (QProcess* process : {&m_openbox, &m_xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(1000);
            }
        }
    }
}

xcb_window_t X11TestSession::root() const
{
    return m_screen ? m_screen->root : 0;
}

xcb_atom_t X11TestSession::atom(const char* name) const
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_xcb, xcb_intern_atom(m_xcb, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t X11TestSession::createWindow(const TestWindow& wanted)
{
    const xcb_window_t window = xcb_generate_id(m_xcb);
    const uint32_t values[] = {wanted.colour, wanted.overrideRedirect ? 1u : 0u};
    xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, window, root(), int16_t(wanted.geometry.x()),
                      int16_t(wanted.geometry.y()), uint16_t(wanted.geometry.width()),
                      uint16_t(wanted.geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (!wanted.className.isEmpty() || !wanted.instanceName.isEmpty()) {
        QByteArray wmClass = wanted.instanceName.toLatin1() + '\0' + wanted.className.toLatin1() + '\0';
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.constData());
    }
    if (wanted.pid != 0)
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                            1, &wanted.pid);
    if (!wanted.type.isEmpty()) {
        const xcb_atom_t type = atom(("_NET_WM_WINDOW_TYPE_" + wanted.type.toLatin1()).constData());
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &type);
    }
    if (wanted.legacyTitleOnly) {
        const QByteArray title = wanted.title.toLatin1();
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.constData());
    } else if (!wanted.title.isNull()) {
        setTitle(window, wanted.title);
    }
    xcb_map_window(m_xcb, window);
    sync();
    return window;
}

void X11TestSession::setTitle(xcb_window_t window, const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        uint32_t(utf8.size()), utf8.constData());
    sync();
}

void X11TestSession::setColour(xcb_window_t window, quint32 colour)
{
    xcb_change_window_attributes(m_xcb, window, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(m_xcb, 0, window, 0, 0, 0, 0);
    sync();
}

void X11TestSession::destroyWindow(xcb_window_t window)
{
    xcb_destroy_window(m_xcb, window);
    sync();
}

void X11TestSession::activate(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager: always honoured
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_xcb, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    sync();
}

QList<xcb_window_t> X11TestSession::clientList() const
{
    QList<xcb_window_t> result;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_xcb, xcb_get_property(m_xcb, 0, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!reply)
        return result;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        result.append(ids[i]);
    return result;
}

xcb_window_t X11TestSession::activeWindow() const
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_xcb, xcb_get_property(m_xcb, 0, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool X11TestSession::waitForClient(xcb_window_t window, bool present, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (clientList().contains(window) != present) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        waitShortly();
    }
    return true;
}

bool X11TestSession::waitForActive(xcb_window_t window, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (activeWindow() != window) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        waitShortly();
    }
    return true;
}

void X11TestSession::sync()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr));
}
