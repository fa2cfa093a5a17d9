// Not a test: run by hand, prints its figures.
//   build/bench/documents/visual_walk_selection_bench [screenshots]
// Times the screenshot selection of a visual walk (near-duplicate removal with 16 × 16
// thumbnails, then the transcript pre-selection) over full-HD JPEG screenshots drawn here, a
// third of them near-duplicates, in a one-hour meeting with speech every 10 seconds.
#include "ScreenshotPaths.h"
#include "VisualWalkService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

using namespace corvinta;
using corvinta::VisualWalkService;

int main(int argc, char** argv)
{
    // Set without looking at the caller's environment, and before QGuiApplication reads it, so the
    // drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max raises that to 1. The count must not be
    // zero, because the timestamps below divide by it.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir folder;
    Meeting meeting;
    meeting.duration = 3600;
    // 360 segments at 10-second steps fill the 3600 seconds; each lasts 8 seconds, so the last one
    // runs from 3590 to 3598.
    for (int s = 0; s < 360; ++s) {
        TranscriptSegment segment;
        segment.startTime = s * 10.0;
        segment.endTime = segment.startTime + 8;
        // Segments 0, 7, 14 and so on, 52 of the 360, speak of something on the screen. The rest
        // are plain talk, so the transcript stage has two kinds of speech to work with.
        segment.text = (s % 7 == 0)
                           ? QStringLiteral("Let me show you this chart on the screen, here is the trend.")
                           : QStringLiteral("We talked about the plan and what the team does next week.");
        meeting.transcriptSegments << segment;
    }
    for (int i = 0; i < count; ++i) {
        // Every third screenshot repeats the one before (a still screen sampled again).
        const int screen = i - (i % 3 == 2 ? 1 : 0);
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Position and colour depend on screen alone, so a repeated screen gives the same picture.
        // The moduli keep the block inside the image: x is at most 1199 + 640 = 1839 of 1920, y at
        // most 599 + 360 = 959 of 1080.
        painter.fillRect(QRect((screen * 97) % 1200, (screen * 53) % 600, 640, 360),
                         QColor::fromHsv((screen * 37) % 360, 160, 200));
        QFont font = painter.font();
        font.setPixelSize(40);
        painter.setFont(font);
        // The label uses screen and not i; with i, repeated screens would differ in their text.
        painter.drawText(QRect(40, 900, 1840, 120), Qt::AlignCenter, QStringLiteral("Slide %1").arg(screen));
        painter.end();
        // Padded to four digits, as in shot_0007.jpg, so that name order equals time order up to
        // 9999.
        const QString path = folder.path() + QStringLiteral("/shot_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        image.save(path, "JPEG", 85);
        MeetingScreenshot shot;
        // Spreads the screenshots evenly over the hour: 200 of them lie 18 seconds apart, the last
        // at 3582. The floating-point 3600.0 avoids an integer division.
        shot.timestamp = i * (3600.0 / count);
        shot.imageFileURL = QUrl::fromLocalFile(path);
        meeting.screenshots << shot;
    }

    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Each run starts again from the full list. Threshold, window and the limits further down
        // are the service's own constants, so the benchmark follows when they change.
        const QList<MeetingScreenshot> deduplicated = VisualWalkService::deduplicateByVisualSimilarity(
            meeting.screenshots, meeting, VisualWalkService::dedupThreshold,
            VisualWalkService::dedupWindowSeconds, folder.path());
        // The timer keeps running after this reading, so the total below includes the
        // deduplication time.
        const qint64 dedupMs = timer.elapsed();
        const QList<MeetingScreenshot> candidates = VisualWalkService::preSelectByTranscript(
            deduplicated, meeting, VisualWalkService::candidateLimit);
        // One fixed description per candidate stands in for image descriptions, so the total
        // contains no time for producing them. The two lists must stay equal in length and order.
        QStringList descriptions;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            descriptions << QStringLiteral("Grafana dashboard with revenue at $2.3M and a 12% drop");
        const auto ranked = VisualWalkService::finalRankAndSelect(candidates, descriptions, meeting,
                                                                  VisualWalkService::maxScreenshots);
        const qint64 totalMs = timer.elapsed();
        std::printf("run %d: %d screenshots -> dedup %lld -> stage-1 %lld -> final %lld: dedup %lld ms, "
                    "selection total %lld ms (goal < 1000 ms)\n",
                    run + 1, count, static_cast<long long>(deduplicated.size()),
                    static_cast<long long>(candidates.size()), static_cast<long long>(ranked.shots.size()),
                    static_cast<long long>(dedupMs), static_cast<long long>(totalMs));
    }
    return 0;
}
