// Switching the calendar from the week to the month view over a library of 1,000 meetings:
// the time from setting the granularity to the first frame that shows the month. Runs a real
// application state on a temporary data folder and the calendar screen in a window (under
// Xvfb, or offscreen). Prints the median and the slowest of the switches.
//   build/bench/ui/bench_month_switch [meetings] [switches]
#include "AppState.h"
#include "QmlModules.h"
#include "QuickTestApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvinta;

namespace {

// Meetings over the six months up to today, a sixth of them in the current month.
QList<Meeting> library(int count)
{
    QRandomGenerator random(11);
    const QDate today = QDate::currentDate();
    QList<Meeting> meetings;
    for (int i = 0; i < count; ++i) {
        Meeting meeting;
        meeting.title = QStringLiteral("Meeting %1 with a longer title").arg(i);
        const int back = i % 6 == 0 ? random.bounded(today.day()) : random.bounded(180);
        meeting.date = QDateTime(today.addDays(-back), QTime(random.bounded(8, 18), random.bounded(60)));
        meeting.duration = 60.0 * random.bounded(5, 90);
        TranscriptSegment segment;
        segment.text = QStringLiteral("we talked about the plan for the next release and the budget");
        meeting.transcriptSegments.append(segment);
        meeting.summary = QStringLiteral("## Overview\nThe plan for the release.");
        meetings.append(meeting);
    }
    return meetings;
}

// Waits for the window's next frame after the change made now.
bool waitForFrame(QQuickWindow* window)
{
    QEventLoop loop;
    bool swapped = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    window->update();
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-bench-XXXXXX"));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    corvinta::ui::initializeQml();
    QGuiApplication app(argc, argv);
    const int meetingCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int switches = argc > 2 ? std::atoi(argv[2]) : 20;

    QuickTestApp states;
    AppState* state = states.makeAppState(library(meetingCount));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Corvinta.Calendar\nimport Corvinta.State\n"
                      "Window { id: root; width: 1200; height: 820; visible: true\n"
                      "  required property AppState state\n"
                      "  property alias dashboard: dashboard\n"
                      "  DashboardView { id: dashboard; anchors.fill: parent; appState: root.state\n"
                      "    searchText: \"\"; calendarViewType: \"Week\" } }",
                      QUrl(QStringLiteral("file:///bench/MonthSwitch.qml")));
    while (component.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject* root = component.createWithInitialProperties(
        {{QStringLiteral("state"), QVariant::fromValue(static_cast<QObject*>(state))}});
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(root);
    QObject* dashboard = root->property("dashboard").value<QObject*>();
    dashboard->setProperty("calendarViewType", QStringLiteral("Week"));
    waitForFrame(window);

    std::vector<double> times;
    for (int i = 0; i < switches; ++i) {
        QElapsedTimer timer;
        timer.start();
        dashboard->setProperty("calendarViewType", QStringLiteral("Month"));
        waitForFrame(window);
        times.push_back(timer.nsecsElapsed() / 1e6);
        dashboard->setProperty("calendarViewType", QStringLiteral("Week"));
        waitForFrame(window);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "week to month over %d meetings, to the frame: median %.1f ms, slowest %.1f ms over %d switches "
        "(goal < 100 ms; platform %s)\n",
        meetingCount, times[times.size() / 2], times.back(), switches,
        qPrintable(QGuiApplication::platformName()));
    delete root;
    return 0;
}
