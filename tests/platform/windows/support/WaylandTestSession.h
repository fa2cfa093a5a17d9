#pragma once
// A private headless Wayland compositor for one test suite, and windows with the titles and
// app ids a test needs, each a small client of its own (wayland_test_window).
//
//   WaylandTestSession sway(WaylandTestSession::Compositor::Sway);   // lists its toplevels
//   WaylandTestSession weston(WaylandTestSession::Compositor::Weston); // keeps them to itself
//   WaylandTestWindow zoom(sway.socketPath(), u"Zoom Meeting"_qs, u"zoom"_qs);
//   ASSERT_TRUE(zoom.waitMapped());
//
// sway runs on its headless back end without input devices, with software rendering and no
// Xwayland (as the test services' session does); as root it runs as nobody, since it refuses
// root. weston runs on its headless back end. Both end with the session.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class WaylandTestSession
{
public:
    enum class Compositor { Sway, Weston };

    explicit WaylandTestSession(Compositor compositor);
    ~WaylandTestSession();
    WaylandTestSession(const WaylandTestSession&) = delete;
    WaylandTestSession& operator=(const WaylandTestSession&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    // The absolute path of the compositor's socket: a WAYLAND_DISPLAY of its own.
    QByteArray socketPath() const { return m_socketPath; }

private:
    // Straight under /tmp: as root, sway runs as nobody and must reach it.
    QTemporaryDir m_runtimeDir{QStringLiteral("/tmp/corvinta-wayland-XXXXXX")};
    QProcess m_compositor;
    QByteArray m_socketPath;
    bool m_ok = false;
    QString m_error;
};

// One xdg-shell toplevel with a title and an app id, drawn once so the compositor maps it.
class WaylandTestWindow
{
public:
    WaylandTestWindow(const QByteArray& socketPath, const QString& title, const QString& appId);
    ~WaylandTestWindow();
    WaylandTestWindow(const WaylandTestWindow&) = delete;
    WaylandTestWindow& operator=(const WaylandTestWindow&) = delete;

    // Waits until the compositor has the window mapped (the client says so after a round trip).
    bool waitMapped();
    // Sets a new title and waits until the compositor has it.
    bool setTitle(const QString& title);
    // Ends the client; the compositor drops its window once it notices the closed connection.
    void close();

private:
    bool waitForLine(const QByteArray& line);

    QProcess m_client;
    QByteArray m_output;
};
