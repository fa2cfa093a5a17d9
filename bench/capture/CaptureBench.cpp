// One sampling pass on a 1920 × 1080 screen (goal: under 30 ms) and one meeting-detection
// scan over 50 windows (goal: under 5 ms), each timed many times on a private Xvfb with openbox.
#include "MeetingDetectionService.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvinta;

namespace {

// Runs three measurements against a private X server: a sampling pass, the same pass with an image
// saved, and a scan for meetings. Each is a lambda that time repeats and reduces to Figures, which
// print sets beside a goal without failing when it is missed. The painted windows have to exist
// before the first capture, and the listed ones before the scan. They share one server, so the
// painted strips are still there during the scan.
struct Figures
{
    double medianMs;
    double worstMs;
};

Figures time(int runs, const std::function<void()>& work)
{
    // The untimed first call keeps one-time costs out of the samples; otherwise they could set the
    // worst figure.
    work(); // warm-up
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // After the sort the last element is the slowest run. Both lookups need runs to be at least 1.
    return {ms[ms.size() / 2], ms.back()};
}

void print(const char* what, Figures figures, double goalMs)
{
    std::printf("%-52s median %7.2f ms  worst %7.2f ms  (goal < %.0f ms)\n", what, figures.medianMs,
                figures.worstMs, goalMs);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before it. The offscreen plugin lets Qt start without a display of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    X11TestSession x11(true, QSize(1920, 1080));
    if (!x11.ok()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(x11.error()));
        return 1;
    }

    // Sampling pass: a screen with some structure, a thumbnail, its fingerprint and the compare.
    for (int i = 0; i < 8; ++i)
        x11.createWindow({.title = QStringLiteral("paint"),
                          .geometry = QRect(i * 240, 0, 240, 1080),
                          .overrideRedirect = true,
                          .colour = quint32(0x101010 * (i + 1))});
    // Connects to the private server by name. The eight strips just created fill its width, 8 x
    // 240 = 1920, in greys from 0x101010 to 0x808080.
    ScreenCapture capture(x11.displayName());
    const CaptureFilter display = CaptureFilter::forDisplay(capture.displays().first());
    // Carried from pass to pass: the warm-up compares with these initial bytes, and each later
    // pass with the hash of the one before.
    QByteArray previous(64, '\0');
    print("sampling pass without a save (64 x 36 thumbnail, hash)",
          time(200,
               [&] {
                   const std::optional<QImage> thumbnail =
                       capture.capture(display, ScreenSamplerService::kThumbnailSize);
                   const QByteArray hash = ScreenSamplerService::computeHash(*thumbnail);
                   // The volatile store keeps the compiler from dropping the unused result of the
                   // compare.
                   volatile int distance = ScreenSamplerService::hashDiff(hash, previous);
                   (void)distance;
                   previous = hash;
               }),
          30);
    QTemporaryDir folder;
    print("sampling pass with a save (+ 1440 x 900 JPEG written)",
          time(50,
               [&] {
                   const std::optional<QImage> thumbnail =
                       capture.capture(display, ScreenSamplerService::kThumbnailSize);
                   previous = ScreenSamplerService::computeHash(*thumbnail);
                   // A second, larger capture, so this pass pays for two captures as well as the
                   // encoding and the write.
                   const std::optional<QImage> image =
                       capture.capture(display, ScreenSamplerService::kCaptureSize);
                   // Each pass overwrites the same file, so the folder does not fill up over the
                   // runs.
                   image->save(folder.filePath(QStringLiteral("12.jpg")), "JPG",
                               ScreenSamplerService::kSampledJpegQuality);
               }),
          30);

    // Detection scan: 50 windows of listed applications, none of them a meeting, so the scan
    // reads every window and tries every rule.
    const QStringList classes = {QStringLiteral("Google-chrome"), QStringLiteral("firefox"),
                                 QStringLiteral("Slack"), QStringLiteral("Microsoft-edge"),
                                 QStringLiteral("zoom")};
    QList<xcb_window_t> windows;
    for (int i = 0; i < 50; ++i) {
        // Five classes in turn give ten windows each; the "zoom" ones get a fixed title, the
        // others a numbered one.
        const QString cls = classes[i % classes.size()];
        const QString title = cls == QStringLiteral("zoom")
                                  ? QStringLiteral("Zoom Workplace")
                                  : QStringLiteral("Document %1 - Notes and plans").arg(i);
        // Process ids cycle through 1000 to 1006, so several windows share each one.
        windows.append(x11.createWindow({.title = title, .className = cls, .pid = quint32(1000 + i % 7)}));
    }
    // Windows appear asynchronously, so each is waited for before the scan is timed; otherwise it
    // could run over fewer than 50.
    for (xcb_window_t w : windows)
        x11.waitForClient(w);
    X11WindowSource source(x11.displayName());
    MeetingDetectionService::Timings timings;
    // Long enough that a periodic poll does not fall among the scans, which are called directly.
    timings.pollInterval = std::chrono::hours(1);
    MeetingDetectionService detection(&source, nullptr, timings);
    std::printf("windows listed: %lld\n", static_cast<long long>(source.clientWindows().size()));
    print("detection scan over 50 windows", time(200, [&] { detection.pollAllAppsForMeeting(); }), 5);
    return 0;
}
