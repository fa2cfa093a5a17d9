/*
 * Starts a headless compositor in a temporary runtime folder and small client processes that each
 * show one window in it. The session's constructor prepares environment and arguments, starts the
 * process and returns only when a real client connection is answered or the attempt has failed;
 * callers check ok() before using socketPath(). A window is driven over pipes: commands go to the
 * client's standard input, and its replies are read line by line from its standard output.
 * Processes are first asked to end and killed only when they don't.
 */
#include "WaylandTestSession.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// Limits for a machine far busier than its cores, never margins a test waits out.
constexpr int kStartLimitMs = 30000;
// Bounds each wait for a client's reply line, and the wait for a client to end after its input is
// closed.
constexpr int kAnswerLimitMs = 30000;

// Whether a client can connect to the socket and the compositor answers it.
bool answers(const QByteArray& socketPath)
{
    // Connecting shows only that something listens on the socket; the round trip below needs the
    // compositor to handle a request.
    wl_display* display = wl_display_connect(socketPath.constData());
    if (!display)
        return false;
    // The call returns the number of events dispatched, or -1 on failure, so 0 is a success too.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return answered;
}

} // namespace

// Nothing is thrown: each way out before the socket answers leaves m_ok false and a reason in
// m_error.
WaylandTestSession::WaylandTestSession(Compositor compositor)
{
    if (!m_runtimeDir.isValid()) {
        m_error = QStringLiteral("no runtime folder");
        return;
    }
    const QString dir = m_runtimeDir.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With either variable inherited, the compositor could attach to the desktop the tests run on
    // instead of staying on its own.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);

    QString program;
    QString name;
    QStringList arguments;
    // Stays empty for sway, which tells the wait loop below to search the folder for the socket.
    QString socketName;
    if (compositor == Compositor::Sway) {
        QFile config(dir + QStringLiteral("/sway.conf"));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write("xwayland disable\noutput HEADLESS-1 resolution 1280x720 position 0 0\n") < 0) {
            m_error = QStringLiteral("cannot write the sway configuration");
            return;
        }
        // Closing flushes the text to disk before sway is started and reads it.
        config.close();
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("SWAYSOCK"), dir + QStringLiteral("/sway-ipc.sock"));
        program = name = QStringLiteral("sway");
        arguments << QStringLiteral("-c") << config.fileName();
        // The folder was created by root with access for its owner only, so it is given to the
        // user sway will run as; without that sway could not create its sockets there.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::chown(QFile::encodeName(dir).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                m_error = QStringLiteral("cannot hand the runtime folder to nobody");
                return;
            }
            // Each prepend goes to the front, so the parts are added last to first. The command
            // becomes: setpriv --reuid=U --regid=G --clear-groups sway -c <folder>/sway.conf.
            arguments.prepend(program);
            arguments.prepend(QStringLiteral("--clear-groups"));
            arguments.prepend(QStringLiteral("--regid=%1").arg(nobody->pw_gid));
            arguments.prepend(QStringLiteral("--reuid=%1").arg(nobody->pw_uid));
            program = QStringLiteral("setpriv");
        }
        // sway names its socket itself, the first free wayland-N.
    } else {
        socketName = QStringLiteral("wayland-test");
        program = name = QStringLiteral("weston");
        arguments << QStringLiteral("--backend=headless-backend.so")
                  << QStringLiteral("--socket=") + socketName << QStringLiteral("--idle-time=0")
                  << QStringLiteral("--no-config");
    }

    m_compositor.setProcessEnvironment(environment);
    m_compositor.setProgram(program);
    m_compositor.setArguments(arguments);
    // Both streams share one log, which is quoted if the compositor never answers. Standard error
    // is appended so that it doesn't truncate what standard output has written.
    m_compositor.setStandardOutputFile(dir + QStringLiteral("/compositor.log"));
    m_compositor.setStandardErrorFile(dir + QStringLiteral("/compositor.log"), QIODevice::Append);
    corvinta::test::endWithThisProcess(m_compositor);
    m_compositor.start();
    if (!m_compositor.waitForStarted(kStartLimitMs)) {
        m_error = name + QStringLiteral(" did not start");
        return;
    }

    // A fresh limit, separate from the one for starting the process. The loop also ends as soon as
    // the compositor exits, so a crash is reported without waiting it out.
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired() && m_compositor.state() == QProcess::Running) {
        QString socket = socketName;
        if (socket.isEmpty()) {
            // Sockets are listed only with QDir::System. The lock file beside a socket, such as
            // wayland-1.lock next to wayland-1, matches the pattern too and is skipped.
            const QStringList sockets =
                QDir(dir).entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files, QDir::Name);
            for (const QString& entry : sockets) {
                if (!entry.endsWith(QStringLiteral(".lock")))
                    socket = entry;
            }
        }
        if (!socket.isEmpty()) {
            const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + socket);
            // The socket file can appear before the compositor serves it, so its presence alone
            // doesn't end the wait.
            if (QFile::exists(QString::fromLocal8Bit(path)) && answers(path)) {
                m_socketPath = path;
                m_ok = true;
                return;
            }
        }
        QThread::msleep(20);
    }
    // Only the last 600 bytes of the log are quoted, where the reason for a failed start is most
    // likely to be.
    QFile log(dir + QStringLiteral("/compositor.log"));
    log.open(QIODevice::ReadOnly);
    m_error =
        program + QStringLiteral(" did not answer: ") + QString::fromLocal8Bit(log.readAll().right(600));
}

// Asks the compositor to end and allows 10 seconds before killing it. The process is gone before
// the members are destroyed, so the runtime folder is removed after its user has ended.
WaylandTestSession::~WaylandTestSession()
{
    if (m_compositor.state() != QProcess::NotRunning) {
        m_compositor.terminate();
        if (!m_compositor.waitForFinished(10000)) {
            m_compositor.kill();
            m_compositor.waitForFinished(5000);
        }
    }
}

// Only starts the client. Whether it runs and has its window is learned from waitMapped().
WaylandTestWindow::WaylandTestWindow(const QByteArray& socketPath, const QString& title, const QString& appId)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // libwayland accepts an absolute path here, so the client finds the socket without sharing the
    // compositor's XDG_RUNTIME_DIR.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLocal8Bit(socketPath));
    m_client.setProcessEnvironment(environment);
    m_client.setProgram(QStringLiteral(CORVINTA_WAYLAND_TEST_WINDOW));
    m_client.setArguments({title, appId});
    // The client's errors go straight to the test's own output, while its standard output stays
    // readable for waitForLine().
    m_client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    corvinta::test::endWithThisProcess(m_client);
    m_client.start();
}

WaylandTestWindow::~WaylandTestWindow()
{
    close();
}

// Collects output until the line is there, and returns false when the client has ended or the
// limit has passed. Reads are at most 100 ms long so that both conditions are checked often.
bool WaylandTestWindow::waitForLine(const QByteArray& line)
{
    QDeadlineTimer deadline(kAnswerLimitMs);
    while (!m_output.contains(line + '\n')) {
        if (deadline.hasExpired() || m_client.state() == QProcess::NotRunning)
            return false;
        m_client.waitForReadyRead(100);
        m_output += m_client.readAllStandardOutput();
    }
    // Drops everything up to and including the line, and keeps what follows for the next wait.
    // With "mapped\ntitled\n" buffered, waiting for "mapped" removes 6 + 1 = 7 bytes and leaves
    // "titled\n".
    m_output.remove(0, m_output.indexOf(line + '\n') + line.size() + 1);
    return true;
}

bool WaylandTestWindow::waitMapped()
{
    return m_client.waitForStarted(kStartLimitMs) && waitForLine("mapped");
}

bool WaylandTestWindow::setTitle(const QString& title)
{
    // A command is one line, so the title must not contain a line break.
    m_client.write("title " + title.toUtf8() + '\n');
    return waitForLine("titled");
}

// May be called more than once: the destructor calls it again after a test has closed the window,
// and then returns at the first check.
void WaylandTestWindow::close()
{
    if (m_client.state() == QProcess::NotRunning)
        return;
    // The client ends when its input ends.
    m_client.closeWriteChannel();
    if (!m_client.waitForFinished(kAnswerLimitMs)) {
        m_client.kill();
        m_client.waitForFinished(5000);
    }
}
