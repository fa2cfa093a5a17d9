// Cold start to the first frame: a library of 1,000 meetings of 300 transcript segments each
// on disk, then, in a fresh process each run, the application state loads it and the main
// view (sidebar, today feed) draws its first frame in a window. The parent writes the library
// once and times each child from its start to the frame it reports; the child also reports
// its own figures from main(). Prints the median and the slowest, with the core count.
// Under Xvfb, or QT_QPA_PLATFORM=offscreen.
//   build/bench/app/bench_cold_start [meetings] [segments] [runs]
#include "AppEnvironment.h"
#include "AppState.h"
#include "BenchApp.h"
#include "MeetingStore.h"
#include "QmlModules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvinta;
using corvinta::bench::BenchApp;

namespace {

// The seed is fixed, so lengths and segment times come out the same on every launch with the same
// arguments; only the dates move, as they count back from the current time.
void writeLibrary(const QString& data, const QString& documents, int count, int segments)
{
    QRandomGenerator random(5);
    const QDateTime now = QDateTime::currentDateTime();
    MeetingStore store(corvinta::DataFolder(data), documents);
    for (int i = 0; i < count; ++i) {
        Meeting meeting;
        meeting.title = QStringLiteral("Planning meeting %1 with the product team").arg(i + 1);
        // Meetings run from newest to oldest: the random part stays under one hour and the step is
        // seven, so the order cannot flip. Meeting i = 2 falls between 14 and 15 hours ago.
        meeting.date = now.addSecs(-3600LL * 7 * i - random.bounded(3600));
        // 15 to 89 whole minutes, in seconds, drawn independently of where the transcript ends.
        meeting.duration = 60.0 * random.bounded(15, 90);
        double at = 0;
        for (int s = 0; s < segments; ++s) {
            TranscriptSegment segment;
            segment.startTime = at;
            // Each segment lasts 4 to 9 seconds and starts where the one before ended, so 300 of
            // them span 20 to 45 minutes.
            at += 4.0 + random.bounded(6);
            segment.endTime = at;
            segment.confidence = 0.9;
            segment.text =
                QStringLiteral("We went through item %1 of the plan, the budget and who follows up "
                               "with the customer next week.")
                    .arg(s + 1);
            meeting.transcriptSegments.append(segment);
        }
        meeting.summary =
            QStringLiteral("## Overview\nThe plan for the release.\n## Action items\n- Send the notes");
        meeting.briefSummary = QStringLiteral("The plan for the release and its budget.");
        store.saveMeeting(meeting);
    }
}

// One start: prints "state <ms> frame <ms>" (from main()) once the window has drawn.
int runChild(QGuiApplication& app, const QString& folder, const QElapsedTimer& sinceMain)
{
    // The order of these locals matters: the state's environment holds raw pointers to the
    // settings, windows and notifications inside bench, so bench has to outlive the state.
    BenchApp bench(folder);
    AppState state(bench.env);
    const double stateMs = sinceMain.nsecsElapsed() / 1e6;

    QQmlEngine engine;
    QObject* root = bench.createMainWindow(engine, state);
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window)
        return 1;
    // With a threaded render loop frameSwapped comes from the render thread; naming app as the
    // context runs the lambda in the main thread, where the state lives. The captured locals stay
    // valid because exec() below returns only after the exit call.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            std::printf("state %.1f frame %.1f meetings %lld\n", stateMs, sinceMain.nsecsElapsed() / 1e6,
                        static_cast<long long>(state.meetings().size()));
            // Standard output is a pipe here and therefore buffered; without the flush the line
            // would reach the parent only at exit, and teardown would count as start time.
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    const int result = QGuiApplication::exec();
    // The window goes before the engine that made it and the state its properties point to, both
    // of which are destroyed on return.
    delete root;
    return result;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: for 4 values, index 2, the third smallest. Needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        corvinta::ui::initializeQml();
        QGuiApplication app(argc, argv);
        return runChild(app, QString::fromLocal8Bit(argv[2]), sinceMain);
    }
    QCoreApplication app(argc, argv);
    const int meetings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 300;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-bench-XXXXXX"));
    const QString folder = home.path() + QStringLiteral("/library");
    writeLibrary(folder + QStringLiteral("/data"), folder + QStringLiteral("/Documents"), meetings, segments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, settings and data paths point into the temporary folder, which keeps the user's own
    // files out of the measurement. All runs share it, so what one child writes there is present
    // for the next.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));

    std::vector<double> starts, frames, states;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessEnvironment(environment);
        // Only the error channel goes through to the terminal; standard output stays readable here
        // for the figures.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), folder});
        QByteArray line;
        // Output may arrive in pieces, so it is gathered until a newline completes the line. The
        // wait also ends when the child exits or stays silent for 60 seconds.
        while (!line.contains('\n') && child.waitForReadyRead(60000))
            line += child.readAllStandardOutput();
        // Read before waiting for the exit, so the child's shutdown is not part of the figure.
        const double startMs = timer.nsecsElapsed() / 1e6;
        child.waitForFinished(60000);
        double stateMs = 0, frameMs = 0;
        long long loaded = 0;
        // A child that failed leaves no parsable line, and a frame drawn over fewer meetings than
        // were written would flatter the result; either one ends the bench without figures.
        if (std::sscanf(line.constData(), "state %lf frame %lf meetings %lld", &stateMs, &frameMs, &loaded) !=
                3 ||
            loaded != meetings) {
            std::fprintf(stderr, "run %d: no frame over the whole library (%s)\n", run + 1, line.constData());
            return 1;
        }
        starts.push_back(startMs);
        frames.push_back(frameMs);
        states.push_back(stateMs);
    }
    std::printf("cold start to the first frame, %d meetings of %d segments, %d runs on %d cores:\n"
                "  process start to first frame: median %.0f ms, slowest %.0f ms (goal < 1500 ms)\n"
                "  from main(): library loaded %.0f ms, first frame %.0f ms (medians)\n",
                meetings, segments, runs, QThread::idealThreadCount(), median(starts),
                *std::max_element(starts.begin(), starts.end()), median(states), median(frames));
    return 0;
}
