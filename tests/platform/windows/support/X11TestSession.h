#pragma once
// A private X server (Xvfb, black root) with openbox as window manager, so the EWMH lists
// exist, and a connection through which a test makes windows with the titles, classes and
// colours it needs.
//
//   X11TestSession x11;                 // skip the test when !x11.ok()
//   xcb_window_t zoom = x11.createWindow({.title = u"Zoom Meeting"_qs, .className = u"zoom"_qs});
//   ASSERT_TRUE(x11.waitForClient(zoom));
#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>
#include <memory>
#include <xcb/xcb.h>

struct TestWindow
{
    QString title;
    QString instanceName;
    QString className;
    // 0 leaves _NET_WM_PID unset.
    quint32 pid = 4242;
    QRect geometry{100, 100, 400, 300};
    // Sets only WM_NAME, not _NET_WM_NAME.
    bool legacyTitleOnly = false;
    // _NET_WM_WINDOW_TYPE_* suffix ("NORMAL", "DOCK", …); empty leaves the type unset.
    QString type;
    // Not managed by the window manager (never in the client list); for painting the screen.
    bool overrideRedirect = false;
    quint32 colour = 0x808080;
};

class X11TestSession
{
public:
    // The server takes the lowest free display number, unless `ownDisplayRange` is set: then
    // it takes the first free one from a number of this process's own above 1000, which no
    // other test's server takes after this one has ended (for tests of a server going away).
    explicit X11TestSession(bool windowManager = true, QSize screenSize = QSize(1920, 1080),
                            bool ownDisplayRange = false);
    ~X11TestSession();
    X11TestSession(const X11TestSession&) = delete;
    X11TestSession& operator=(const X11TestSession&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    // ":N" of the private server.
    QByteArray displayName() const { return m_displayName; }
    xcb_connection_t* connection() const { return m_xcb; }
    xcb_window_t root() const;

    xcb_window_t createWindow(const TestWindow& wanted);
    void setTitle(xcb_window_t window, const QString& title);
    // Paints the whole window in one colour (0xRRGGBB); the server keeps painting it.
    void setColour(xcb_window_t window, quint32 colour);
    void destroyWindow(xcb_window_t window);
    // Asks the window manager to activate the window, as a pager would.
    void activate(xcb_window_t window);
    // Waits until the window is (or is no longer) in _NET_CLIENT_LIST.
    bool waitForClient(xcb_window_t window, bool present = true, int timeoutMs = 5000);
    // Waits until _NET_ACTIVE_WINDOW names the window.
    bool waitForActive(xcb_window_t window, int timeoutMs = 5000);
    // Lets the server draw everything asked for so far.
    void sync();

private:
    // Starts Xvfb, on `display` (":N") when given; false when it named no display.
    bool startServer(QSize screenSize, const QString& display);
    xcb_atom_t atom(const char* name) const;
    QList<xcb_window_t> clientList() const;
    xcb_window_t activeWindow() const;

    QProcess m_xvfb;
    QProcess m_openbox;
    QByteArray m_displayName;
    xcb_connection_t* m_xcb = nullptr;
    xcb_screen_t* m_screen = nullptr;
    bool m_ok = false;
    QString m_error;
};
