// The overlap layout of a crowded week: 500 meetings in one week, laid out day by day as the
// week grid does on every redraw (seven day columns, six columns at most each). Prints the
// median and the slowest time of one week's layout over many runs.
//   build/bench/ui/bench_calendar_layout [meetings] [runs]
#include "CalendarLayout.h"
#include "CalendarPeriods.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvinta;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int meetingCount = argc > 1 ? std::atoi(argv[1]) : 500;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 200;

    UserCalendar calendar = UserCalendar::system();
    const QDate anyDay(2026, 12, 16);
    const QList<QDate> week = weekDates(anyDay, calendar.firstDayOfWeek);
    QRandomGenerator random(7);
    QList<Meeting> meetings;
    for (int i = 0; i < meetingCount; ++i) {
        Meeting meeting;
        meeting.title = QStringLiteral("Meeting %1").arg(i);
        const QDate day = week.at(random.bounded(7));
        const QTime start(random.bounded(7, 19), random.bounded(60));
        meeting.date = QDateTime(day, start, calendar.timeZone);
        meeting.duration = 60.0 * random.bounded(0, 121);
        meetings.append(meeting);
    }
    std::sort(meetings.begin(), meetings.end(),
              [](const Meeting& a, const Meeting& b) { return a.date > b.date; });

    std::vector<double> times;
    qsizetype blocks = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        blocks = 0;
        for (const QDate& day : week)
            blocks += computeLayout(meetings, day, QString(), 6, calendar).size();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "layout of %d meetings in one week (%lld blocks, 7 day columns): median %.3f ms, slowest %.3f ms "
        "over %d runs (goal < 5 ms)\n",
        meetingCount, static_cast<long long>(blocks), times[times.size() / 2], times.back(), runs);
    return 0;
}
