// What the application costs while nothing happens: the process's CPU time over a stretch of
// rest in each resting state, and the frames each window drew meanwhile. A window with nothing
// to animate should draw nothing; the goal is under 1 % of one core.
//
// The states, each in a fresh process over a library of a few meetings of today, with the
// models ready and the tour done:
//   today    the main window on the home feed
//   record   the main window on the record screen
//   banner   the record screen showing a detected meeting (a "Zoom Meeting" window is open)
//   panel    an audio-only recording with the floating panel, the main window minimised (the
//            panel's dot and waveform animate, as they should, and the capture runs)
//   capture  the same recording without the panel: what the capture alone costs
// The bench starts a private X server with a window manager for the windows; the recording
// needs the test sound server (scripts/test-services, PULSE_SERVER set).
//   build/bench/app/bench_idle_cost [seconds=20] [state...]
#include "AppState.h"
#include "BenchApp.h"
#include "FloatingPanelController.h"
#include "FloatingWindow.h"
#include "MeetingDetectionService.h"
#include "MeetingStore.h"
#include "Navigation.h"
#include "QmlModules.h"
#include "X11TestSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace corvinta;
using corvinta::bench::BenchApp;

namespace {

// Start-up work (the search index, the first layouts, the sound server's first answers) ends
// before the measured stretch begins.
constexpr int kSettleMs = 5000;
constexpr int kReadyTimeoutMs = 60000;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void writeLibrary(const QString& data, const QString& documents)
{
    MeetingStore store(corvinta::DataFolder(data), documents);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 4; ++i) {
        Meeting meeting;
        meeting.title = QStringLiteral("Planning meeting %1").arg(i + 1);
        meeting.date = now.addSecs(-600LL * (i + 1));
        meeting.duration = 300;
        TranscriptSegment segment;
        segment.startTime = 0;
        segment.endTime = 5;
        segment.confidence = 0.9;
        segment.text = QStringLiteral("We went through the plan and the budget.");
        meeting.transcriptSegments.append(segment);
        meeting.summary = QStringLiteral("## Overview\nThe plan for the release.");
        meeting.briefSummary = QStringLiteral("The plan for the release.");
        store.saveMeeting(meeting);
    }
}

// Runs until `ready` holds (checked every 50 ms), or the limit passes; false then.
bool waitUntil(const std::function<bool()>& ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > kReadyTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

// The event loop alone, for `ms`: what the application does by itself.
void rest(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One state: prints "cpu <seconds> wall <seconds> frames <main> <panel>" once measured.
int runChild(const QString& state, const QString& folder, int seconds)
{
    BenchApp bench(folder);
    AppState app(bench.env);
    bench.made.setModelsReady(&app, true);

    QQmlEngine engine;
    std::unique_ptr<QObject> root(bench.createMainWindow(engine, app));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window)
        return 1;
    FloatingPanelController panels(
        FloatingPanelController::qmlFactory(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvinta/Recording/FloatingRecordingPanel.qml")),
            {{QStringLiteral("appState"), QVariant::fromValue(&app)}}),
        corvinta::makeFloatingPanel);
    // "capture" is the panel's recording without the panel: what the capture itself costs.
    if (state != QStringLiteral("capture"))
        QObject::connect(&app, &AppState::isRecordingChanged, &panels,
                         [&] { panels.setRecording(app.isRecording()); });

    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = true; });
    if (!waitUntil([&] { return drawn; })) {
        std::fprintf(stderr, "%s: the main window never drew\n", qPrintable(state));
        return 1;
    }
    if (state == QStringLiteral("today")) {
        app.navigation()->setCurrentView(AppState::AppViewMode::Today);
    } else if (state == QStringLiteral("record")) {
        app.navigation()->setCurrentView(AppState::AppViewMode::Record);
    } else if (state == QStringLiteral("banner")) {
        app.navigation()->setCurrentView(AppState::AppViewMode::Record);
        app.meetingDetection()->startMonitoring();
        if (!waitUntil([&] { return !app.meetingDetection()->detectedMeetingApp().isEmpty(); })) {
            std::fprintf(stderr, "banner: no meeting was detected\n");
            return 1;
        }
    } else if (state == QStringLiteral("panel") || state == QStringLiteral("capture")) {
        const bool withPanel = state == QStringLiteral("panel");
        app.navigation()->setCurrentView(AppState::AppViewMode::Record);
        app.startRecording();
        if (!waitUntil([&] { return app.isRecording() && (panels.panel() != nullptr) == withPanel; })) {
            std::fprintf(stderr, "%s: the recording did not start (%s)\n", qPrintable(state),
                         qPrintable(app.recordingErrorMessage().value_or(QString())));
            return 1;
        }
        // The panel is there so that the main window can be put away.
        window->showMinimized();
    } else {
        std::fprintf(stderr, "no state %s\n", qPrintable(state));
        return 2;
    }
    rest(kSettleMs);

    int mainFrames = 0;
    int panelFrames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++mainFrames; });
    if (auto* panel = qobject_cast<QQuickWindow*>(panels.panel()))
        QObject::connect(panel, &QQuickWindow::frameSwapped, panel, [&] { ++panelFrames; });
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    rest(seconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("cpu %.4f wall %.4f frames %d %d\n", cpu, wall.nsecsElapsed() / 1e9, mainFrames, panelFrames);
    std::fflush(stdout);

    if (app.isRecording()) {
        app.stopRecordingAndProcess();
        waitUntil([&] { return !app.isRecording() && !app.hasWorkBeforeQuit(); });
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        corvinta::ui::initializeQml();
        QGuiApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QStringList states;
    for (int i = 2; i < argc; ++i)
        states << QString::fromLocal8Bit(argv[i]);
    if (states.isEmpty())
        states = {QStringLiteral("today"), QStringLiteral("record"), QStringLiteral("banner"),
                  QStringLiteral("panel"), QStringLiteral("capture")};

    X11TestSession x11;
    if (!x11.ok()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(x11.error()));
        return 1;
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-bench-XXXXXX"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x11.displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    std::printf("idle cost over %d s in each resting state, %d cores (goal < 1 %% of a core):\n", seconds,
                QThread::idealThreadCount());
    int failures = 0;
    for (const QString& state : std::as_const(states)) {
        const QString folder = home.path() + u'/' + state;
        writeLibrary(folder + QStringLiteral("/data"), folder + QStringLiteral("/Documents"));
        xcb_window_t meeting = 0;
        if (state == QStringLiteral("banner")) {
            meeting = x11.createWindow({.title = QStringLiteral("Zoom Meeting"),
                                        .instanceName = QStringLiteral("zoom"),
                                        .className = QStringLiteral("zoom")});
            x11.waitForClient(meeting);
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), state, folder, QString::number(seconds)});
        // The child's log shares its output: the figures are the line that starts with "cpu ".
        QByteArray output;
        QByteArray line;
        const auto figures = [&] {
            for (const QByteArray& candidate : output.split('\n'))
                if (candidate.startsWith("cpu ")) {
                    line = candidate;
                    return true;
                }
            return false;
        };
        while (!figures() && child.waitForReadyRead(kReadyTimeoutMs + kSettleMs + seconds * 1000))
            output += child.readAllStandardOutput();
        child.waitForFinished(60000);
        if (meeting)
            x11.destroyWindow(meeting);
        double cpu = 0, wall = 0;
        int mainFrames = 0, panelFrames = 0;
        if (std::sscanf(line.constData(), "cpu %lf wall %lf frames %d %d", &cpu, &wall, &mainFrames,
                        &panelFrames) != 4 ||
            wall <= 0) {
            std::printf("  %-7s no figures (%s)\n", qPrintable(state), line.constData());
            ++failures;
            continue;
        }
        std::printf("  %-7s %6.3f %% of a core, main window %d frames", qPrintable(state), 100.0 * cpu / wall,
                    mainFrames);
        if (state == QStringLiteral("panel") || state == QStringLiteral("capture"))
            std::printf(", panel %d frames", panelFrames);
        std::printf(" (%.1f frames/s)\n", (mainFrames + panelFrames) / wall);
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
