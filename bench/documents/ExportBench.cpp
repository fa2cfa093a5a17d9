// Export speed: the HTML document of a meeting with 20 screenshots (goal: under 200 ms) and the
// PDF render of that HTML.
//   build/bench/documents/documents_bench [folder to keep the PDF in]
#include "ExportService.h"
#include "HtmlPdfRenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvinta;

namespace {

// A screen-like 1440 × 900 JPEG: window blocks, lines of "text" and some noise, so that the
// file size is that of a real screenshot (a few hundred kilobytes).
void writeScreenshot(const QString& path, int seed)
{
    // The generator is seeded with the caller's number, so a given seed draws the same blocks,
    // figures and noise in each run and the file sizes stay comparable.
    QRandomGenerator random{quint32(seed)};
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter painter(&image);
    // A block may reach past the image: x up to 1199 plus a width up to 499 gives 1698, beyond
    // 1440. The painter clips it, so no range check is needed.
    for (int i = 0; i < 12; ++i)
        painter.fillRect(random.bounded(1200), random.bounded(700), 100 + random.bounded(400),
                         40 + random.bounded(300), QColor::fromHsv(random.bounded(360), 120, 220));
    painter.setPen(Qt::black);
    // Baselines run 20, 38, 56 and so on to 884, which makes 49 lines of text.
    for (int y = 20; y < 900; y += 18)
        painter.drawText(20, y,
                         QStringLiteral("Line %1 of the shared document, revenue %2, owner %3")
                             .arg(y)
                             .arg(random.bounded(100000))
                             .arg(random.bounded(99)));
    // Painting has to end before the image is changed directly by setPixel and then saved.
    painter.end();
    // 40,000 draws over 1,296,000 pixels touch about 3% of them at most, since a pixel may be
    // drawn twice. Scattered noise compresses badly, which is what brings the JPEG up to a
    // realistic size. The OR forces the top byte, alpha, to opaque.
    for (int i = 0; i < 40000; ++i)
        image.setPixel(random.bounded(1440), random.bounded(900), random.generate() | 0xff000000u);
    image.save(path, "JPEG", 85);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin while it is constructed. A
    // platform the caller has set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Deleted with its contents when main returns, so screenshots and PDF are lost unless a folder
    // is given for the PDF.
    QTemporaryDir dir;
    const QString keep = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    MeetingExportData meeting;
    meeting.title = QStringLiteral("Quarterly Planning");
    meeting.date = QDateTime::currentDateTime();
    meeting.formattedDuration = QStringLiteral("58:12");
    meeting.briefSummary = QStringLiteral("The team set the **Q3** plan.\nHiring stays frozen.");
    meeting.summary =
        QStringLiteral("## Decisions\n- Launch in May\n- Freeze `api-v2`\n\n## Actions\n- Dana: budget");
    meeting.screenshotsDir = dir.filePath(QStringLiteral("screenshots/BENCH"));
    // Saving an image does not create folders, so both levels of the path have to exist first.
    QDir().mkpath(meeting.screenshotsDir);
    QString walk = QStringLiteral("# Planning the quarter\n\nThe meeting opened on the numbers.\n\n");
    qint64 imageBytes = 0;
    for (int i = 0; i < 20; ++i) {
        const QString path = meeting.screenshotsDir + QStringLiteral("/shot_%1.jpg").arg(i);
        writeScreenshot(path, i);
        imageBytes += QFileInfo(path).size();
        meeting.screenshots.append({30.0 * i, path});
        // Only the first five screenshots are also placed in the walk text, each as a marker
        // holding path and caption, for example "@@VWIMG:<path>|Moment 0@@". The others reach the
        // export through the screenshots list alone.
        if (i < 5)
            walk +=
                QStringLiteral("@@VWIMG:") + path + QStringLiteral("|Moment %1@@\n\nMore text.\n\n").arg(i);
    }
    meeting.visualWalk = walk;
    // Segment i runs from 10i to 10i + 9 seconds, so the last one, 119, ends at 1199.
    for (int i = 0; i < 120; ++i)
        meeting.transcriptSegments.append(
            {QStringLiteral("Segment %1 of what was said in the meeting.").arg(i), 10.0 * i, 10.0 * i + 9});

    ExportOptions options = ExportOptions::allOn();
    std::vector<double> times;
    QByteArray html;
    // Only the build call lies between start and reading the timer. The document of the last run
    // is kept for the PDF renders below.
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        html = ExportService::buildHTMLDocument(meeting, options);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The median and the worst time are read by position, which needs sorted values. With ten
    // runs, index 5 is the sixth fastest, the upper of the two middle ones.
    std::sort(times.begin(), times.end());
    std::printf(
        "HTML build, 20 screenshots (%.1f MB of JPEG, %.1f MB of HTML): median %.1f ms, worst %.1f ms "
        "(goal < 200 ms)\n",
        double(imageBytes) / 1e6, double(html.size()) / 1e6, times[times.size() / 2], times.back());

    const QString pdf = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.pdf"))
                                       : QDir(keep).filePath(QStringLiteral("bench.pdf"));
    for (int run = 0; run < 3; ++run) {
        HtmlPdfRenderer renderer(html, pdf);
        bool done = false;
        HtmlPdfRenderer::Result result;
        // Connected before start(), so the signal cannot be missed however early it comes. The
        // lambda writes to locals of this loop pass, which stay alive because the pass waits for
        // done.
        QObject::connect(&renderer, &HtmlPdfRenderer::finished, [&](const HtmlPdfRenderer::Result& r) {
            result = r;
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        renderer.start();
        // The program never enters exec(), so events are processed here until the handler has set
        // done.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A failed render prints its error text in place of "ok" and the loop goes on to the next
        // run.
        std::printf("PDF render %s: %.0f ms (%s, %.1f MB)\n",
                    run == 0 ? "(first, engine start-up included)" : "", double(timer.nsecsElapsed()) / 1e6,
                    result.ok() ? "ok" : qPrintable(result.errorDescription),
                    double(result.bytesWritten) / 1e6);
    }
    return 0;
}
