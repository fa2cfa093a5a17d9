#pragma once
// A desktop portal of a test's own: the real xdg-desktop-portal on a private session bus with
// its permission store, PipeWire and WirePlumber of its own, and in place of the desktop a
// screen-cast back end in this process. The back end's "screen" is a PipeWire video source
// that it fills with the colour the test paints; its "chooser" counts how often it is asked
// and answers as the test says; it hands the portal restore data, and a start whose restore
// data it recognises skips the chooser, as a desktop does.
//
//   TestPortalSession session;                        // ASSERT_TRUE(session.ok()) << session.error()
//   PortalScreenCast portal(settings, session.clientBus());
//   session.paint(Qt::red);  session.setChooserAccepts(false);  session.stopStreams();
//
// (The headless sway of scripts/test-services cannot stand in here: its wlroots portal starts
// no stream without a GPU; see ScreenCastTestSession.h.)
//
// Main thread only; the video sources run on a PipeWire thread of their own.
#include <QColor>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace corvinta::test {

class TestScreenCastBackend;

class TestPortalSession
{
public:
    TestPortalSession();
    ~TestPortalSession();
    TestPortalSession(const TestPortalSession&) = delete;
    TestPortalSession& operator=(const TestPortalSession&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // A connection for the code under test (the application's side of the portal).
    QDBusConnection clientBus() const { return m_clientBus; }

    void setChooserAccepts(bool accepts);
    int chooserCalls() const;
    // Starts that the restore data restored without the chooser.
    int restoredStarts() const;
    // Every video source shows this colour from its next frame on.
    void paint(const QColor& colour);
    // The desktop ends every stream it gave: the sources go away and the sessions close.
    void stopStreams();
    // Streams being sent now.
    int liveStreams() const;

private:
    bool startProcess(QProcess& process, const QString& program, const QStringList& arguments);
    bool waitForPortal();

    QTemporaryDir m_dir;
    QString m_busAddress;
    QProcess m_bus;
    QProcess m_pipewire;
    QProcess m_wireplumber;
    QProcess m_portal;
    QDBusConnection m_backendBus{QString()};
    QDBusConnection m_clientBus{QString()};
    std::unique_ptr<TestScreenCastBackend> m_backend;
    bool m_ok = false;
    QString m_error;
};

// Whether a picture shows about `colour` across its middle.
inline bool showsColour(const QImage& image, const QColor& colour, int tolerance = 12)
{
    if (image.isNull())
        return false;
    // Along the middle row: a picture fitted into another shape has black bars at its edges.
    const QList<QPoint> points{{image.width() / 2, image.height() / 2},
                               {image.width() / 4, image.height() / 2},
                               {image.width() * 3 / 4, image.height() / 2}};
    for (const QPoint& point : points) {
        const QColor seen = image.pixelColor(point);
        if (std::abs(seen.red() - colour.red()) > tolerance ||
            std::abs(seen.green() - colour.green()) > tolerance ||
            std::abs(seen.blue() - colour.blue()) > tolerance)
            return false;
    }
    return true;
}

} // namespace corvinta::test
