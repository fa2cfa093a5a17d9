// The meeting document of a two-hour meeting (1,500 transcript segments): the time from making
// the document in a shown window to its first frame, and from each key press of a six-letter
// search typed into the transcript's search field to the frame that shows its rows. Runs a real
// application state on a temporary data folder (under Xvfb, or offscreen). Prints the median
// and the slowest of each.
//   build/bench/ui/bench_transcript [segments] [opens]
#include "AppState.h"
#include "QuickBench.h"
#include "QuickTestApp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvinta;

namespace {

// One meeting of `segments` segments of about 4.8 s, each a sentence of 10 to 30 words; about
// one in twelve speaks of the budget.
Meeting longMeeting(int segments)
{
    static const QStringList words = {
        QStringLiteral("we"),       QStringLiteral("should"),   QStringLiteral("ship"),
        QStringLiteral("the"),      QStringLiteral("release"),  QStringLiteral("after"),
        QStringLiteral("review"),   QStringLiteral("and"),      QStringLiteral("plan"),
        QStringLiteral("next"),     QStringLiteral("sprint"),   QStringLiteral("with"),
        QStringLiteral("customer"), QStringLiteral("feedback"), QStringLiteral("on"),
        QStringLiteral("time")};
    QRandomGenerator random(7);
    Meeting meeting;
    meeting.title = QStringLiteral("Quarterly planning");
    meeting.date = QDateTime::currentDateTime().addDays(-1);
    meeting.duration = 2 * 3600;
    meeting.summary =
        QStringLiteral("## Overview\nThe plan for the quarter.\n\n## Decisions Made\n- Ship in May");
    meeting.briefSummary = QStringLiteral("The team planned the quarter and agreed to ship in May.");
    const double step = meeting.duration / segments;
    for (int i = 0; i < segments; ++i) {
        QStringList sentence;
        const int length = random.bounded(10, 31);
        for (int w = 0; w < length; ++w)
            sentence << words[random.bounded(int(words.size()))];
        if (random.bounded(12) == 0)
            sentence.insert(random.bounded(int(sentence.size())), QStringLiteral("budget"));
        TranscriptSegment segment;
        segment.text = sentence.join(u' ');
        segment.startTime = i * step;
        segment.endTime = (i + 1) * step;
        meeting.transcriptSegments.append(segment);
    }
    return meeting;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::BenchHome home;
    QGuiApplication app(argc, argv);
    const int segments = argc > 1 ? std::atoi(argv[1]) : 1500;
    const int opens = argc > 2 ? std::atoi(argv[2]) : 10;

    QuickTestApp states;
    const Meeting meeting = longMeeting(segments);
    AppState* state = states.makeAppState(QList<Meeting>{meeting});
    QQmlEngine engine;
    QQuickWindow* window = bench::createWindow(
        engine,
        "import QtQuick\nimport Corvinta.Meeting\nimport Corvinta.State\n"
        "Window { id: root; width: 1100; height: 820; visible: true\n"
        "  required property AppState state\n"
        "  required property string meetingId\n"
        "  property MeetingDetailView document: null\n"
        "  Component { id: documentComponent; MeetingDetailView { anchors.fill: parent } }\n"
        "  function open() { document = documentComponent.createObject(root.contentItem,\n"
        "      { appState: root.state, meetingId: root.meetingId }) }\n"
        "  function close() { document.destroy(); document = null } }",
        QUrl(QStringLiteral("file:///bench/Transcript.qml")),
        {{QStringLiteral("state"), QVariant::fromValue(static_cast<QObject*>(state))},
         {QStringLiteral("meetingId"), meeting.idText()}});
    if (!window)
        return 1;
    bench::waitForFrame(window);

    // Opening: the document made, laid out and drawn once.
    std::vector<double> openTimes;
    for (int i = 0; i < opens; ++i) {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(window, "open");
        bench::waitForFrame(window);
        openTimes.push_back(timer.nsecsElapsed() / 1e6);
        QMetaObject::invokeMethod(window, "close");
        bench::waitForFrame(window);
    }

    // Typing: the document shows its transcript (as after a click on its rail link), and
    // "budget" is typed into the search field, one key and one frame at a time, then cleared.
    QMetaObject::invokeMethod(window, "open");
    bench::waitForFrame(window);
    auto* document = window->property("document").value<QQuickItem*>();
    document->setProperty("activeSection", QStringLiteral("transcript"));
    for (int i = 0; i < 30; ++i)
        bench::waitForFrame(window); // the scroll to the section has ended
    auto* field = document->findChild<QQuickItem*>(QStringLiteral("transcriptSearchField"));
    if (!field) {
        std::fprintf(stderr, "no search field\n");
        return 1;
    }
    int rowsMade = 0;
    auto* list = document->findChild<QQuickItem*>(QStringLiteral("documentScroll"));
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    for (QQuickItem* child : content ? content->childItems() : QList<QQuickItem*>()) {
        if (child->objectName() == QStringLiteral("transcriptRow"))
            ++rowsMade;
    }
    std::vector<double> keyTimes;
    const QString word = QStringLiteral("budget");
    for (int round = 0; round < opens; ++round) {
        field->forceActiveFocus();
        for (const QChar letter : word) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter.unicode() - 'a'), Qt::NoModifier,
                            QString(letter));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (letter.unicode() - 'a'), Qt::NoModifier,
                              QString(letter));
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
            bench::waitForFrame(window);
            keyTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (document->property("transcriptSearch").toString() != word) {
            std::fprintf(stderr, "the search reads \"%s\", not \"%s\"\n",
                         qPrintable(document->property("transcriptSearch").toString()), qPrintable(word));
            return 1;
        }
        document->setProperty("transcriptSearch", QString());
        bench::waitForFrame(window);
    }

    std::printf("document of %d segments, to the first frame: median %.1f ms, slowest %.1f ms over %d opens "
                "(goal < 100 ms)\n",
                segments, median(openTimes), *std::max_element(openTimes.begin(), openTimes.end()), opens);
    std::printf("search \"%s\", key to frame: median %.1f ms, slowest %.1f ms over %zu keys (goal < 16 ms)\n",
                qPrintable(word), median(keyTimes), *std::max_element(keyTimes.begin(), keyTimes.end()),
                keyTimes.size());
    std::printf("transcript rows made with the transcript in view: %d of %d (platform %s)\n", rowsMade,
                segments, qPrintable(QGuiApplication::platformName()));
    delete window;
    return 0;
}
