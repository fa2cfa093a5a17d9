// Switching the calendar from the week to the month view over a library of 1,000 meetings:
// the time from setting the granularity to the first frame that shows the month. Runs a real
// application state on a temporary data folder and the calendar screen in a window (under
// Xvfb, or offscreen). Prints the median and the slowest of the switches.
//   build/bench/ui/bench_month_switch [meetings] [switches]
#include "AppState.h"
#include "QuickBench.h"
#include "QuickTestApp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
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

} // namespace

int main(int argc, char* argv[])
{
    const bench::BenchHome home;
    QGuiApplication app(argc, argv);
    const int meetingCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int switches = argc > 2 ? std::atoi(argv[2]) : 20;

    QuickTestApp states;
    AppState* state = states.makeAppState(library(meetingCount));
    QQmlEngine engine;
    QQuickWindow* window =
        bench::createWindow(engine,
                            "import QtQuick\nimport Corvinta.Calendar\nimport Corvinta.State\n"
                            "Window { id: root; width: 1200; height: 820; visible: true\n"
                            "  required property AppState state\n"
                            "  property alias dashboard: dashboard\n"
                            "  DashboardView { id: dashboard; anchors.fill: parent; appState: root.state\n"
                            "    searchText: \"\"; calendarViewType: \"Week\" } }",
                            QUrl(QStringLiteral("file:///bench/MonthSwitch.qml")),
                            {{QStringLiteral("state"), QVariant::fromValue(static_cast<QObject*>(state))}});
    if (!window)
        return 1;
    QObject* dashboard = window->property("dashboard").value<QObject*>();
    dashboard->setProperty("calendarViewType", QStringLiteral("Week"));
    bench::waitForFrame(window);

    std::vector<double> times;
    for (int i = 0; i < switches; ++i) {
        QElapsedTimer timer;
        timer.start();
        dashboard->setProperty("calendarViewType", QStringLiteral("Month"));
        bench::waitForFrame(window);
        times.push_back(timer.nsecsElapsed() / 1e6);
        dashboard->setProperty("calendarViewType", QStringLiteral("Week"));
        bench::waitForFrame(window);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "week to month over %d meetings, to the frame: median %.1f ms, slowest %.1f ms over %d switches "
        "(goal < 100 ms; platform %s)\n",
        meetingCount, times[times.size() / 2], times.back(), switches,
        qPrintable(QGuiApplication::platformName()));
    delete window;
    return 0;
}
