/*
 * Takes screenshots during a recording whenever the screen has changed enough. A coroutine on the
 * main thread waits, hands a pass to the thread pool and takes over its result; the pass compares
 * a small thumbnail's hash with the previous one and saves a full capture only when the change and
 * the spacing allow it. The service's members are touched on the main thread only: passes get
 * copies and return what to store. Each start() makes a new Run, shared by its loop, passes and
 * manual snapshots, and whoever resumes after a wait checks that this Run still counts before
 * using the service.
 */
#include "ScreenSamplerService.h"

#include "Log.h"
#include "PortalScreenCast.h"
#include "RecordingClock.h"
#include "ScreenCapture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>
#include <cstdio>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <variant>

namespace corvinta {

namespace {

constexpr char16_t kComponent[] = u"ScreenSampler";

// Serialises choosing a free name and writing it, so two shots never take one name.
QMutex g_fileNameMutex;

// An empty result means that encoding failed; both callers then write no file.
QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality))
        return {};
    return data;
}

struct Written
{
    QString path;
};
struct WriteFailed
{
    QString error;
};

// Writes `data` as `name` (which ends in ".jpg") in `folder`, or as `<stem>_2.jpg`, … when that
// name is taken.
std::variant<Written, WriteFailed> writeUnique(const QString& folder, const QString& name,
                                               const QByteArray& data)
{
    // The lock has to last until commit(): QSaveFile writes to a temporary file, so the chosen
    // name still looks free to others until then.
    QMutexLocker lock(&g_fileNameMutex);
    const QDir dir(folder);
    // Drops the four characters of ".jpg". With 12.jpg and 12_2.jpg in the folder, the loop below
    // settles on 12_3.jpg.
    const QString stem = name.chopped(4);
    QString path = dir.filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stem + u'_' + QString::number(n) + QStringLiteral(".jpg"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteFailed{file.errorString()};
    // A short write counts as a failure too; the temporary file is dropped and nothing appears
    // under the final name.
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return WriteFailed{error};
    }
    if (!file.commit())
        return WriteFailed{file.errorString()};
    return Written{path};
}

MeetingScreenshot makeScreenshot(double seconds, const QString& path)
{
    MeetingScreenshot shot; // a fresh id
    shot.timestamp = seconds;
    shot.imageFileURL = QUrl::fromLocalFile(path);
    return shot;
}

} // namespace

// The state of one sampling, from start() to its end. It is held by shared_ptr, so a pass or
// snapshot still at work on a pool thread keeps it alive after the service has let go of it.
struct ScreenSamplerService::Run
{
    CaptureFilter filter;
    QString screenshotsDir;
    std::shared_ptr<const RecordingClock> clock;
    // Atomic because the main thread sets it while a pass reads it on a pool thread.
    std::atomic<bool> cancelled{false};
    // The loop's current wait (main thread only), cut short by cancel() so a stopped loop ends
    // at once instead of sleeping out its interval.
    QTimer* waiting = nullptr;
    // The end of a portal filter's stream ends the run (main thread only).
    QMetaObject::Connection streamEnded;

    // Main thread only.
    void cancel()
    {
        // Set before the timer is cut short, so that the loop finds it true when it wakes.
        // start(0) lets the timer fire from the event loop instead of resuming the coroutine
        // inside this call.
        cancelled = true;
        if (waiting)
            waiting->start(0);
        // Disconnected before the close, so that an end of the stream caused here is not reported
        // as a new one.
        QObject::disconnect(streamEnded);
        if (filter.portalStream)
            filter.portalStream->close();
    }
};

// Copies of what a pass needs from the service, made on the main thread so that the pool thread
// reads no member of it.
struct ScreenSamplerService::PassInput
{
    std::shared_ptr<ScreenCapture> capture;
    std::shared_ptr<Run> run;
    std::optional<QByteArray> lastHash;
    std::optional<std::chrono::steady_clock::time_point> lastCaptureTime;
    std::chrono::milliseconds minimumSpacing;
    std::function<std::chrono::steady_clock::time_point()> monotonicNow;
};

// Filled as far as the pass got. The loop takes over only the fields that are set, so a pass that
// failed early leaves the earlier hash and capture time in force.
struct ScreenSamplerService::PassOutput
{
    std::optional<QByteArray> hash;
    std::optional<std::chrono::steady_clock::time_point> captureTime;
    std::optional<MeetingScreenshot> screenshot;
};

ScreenSamplerService::ScreenSamplerService(std::shared_ptr<ScreenCapture> capture, QObject* parent)
    : ScreenSamplerService(std::move(capture), Timings{}, parent)
{
}

ScreenSamplerService::ScreenSamplerService(std::shared_ptr<ScreenCapture> capture, Timings timings,
                                           QObject* parent)
    : QObject(parent), m_capture(std::move(capture)), m_timings(timings)
{
}

ScreenSamplerService::~ScreenSamplerService()
{
    // The loop may wake after this object is gone; it holds the Run itself and finds its QPointer
    // null.
    if (m_run)
        m_run->cancel();
}

void ScreenSamplerService::setCapturing(bool capturing)
{
    if (m_isCapturing == capturing)
        return;
    m_isCapturing = capturing;
    Q_EMIT isCapturingChanged();
}

void ScreenSamplerService::append(const MeetingScreenshot& screenshot)
{
    m_capturedScreenshots.append(screenshot);
    Q_EMIT capturedScreenshotsChanged();
}

void ScreenSamplerService::appendCapturedScreenshot(const MeetingScreenshot& screenshot)
{
    append(screenshot);
}

// Shrinks the image to 8 x 8 grey cells, one byte of brightness each, row after row. Every path
// returns 64 bytes; an image that is null or cannot be converted gives zeros.
QByteArray ScreenSamplerService::computeHash(const QImage& image)
{
    QByteArray hash(64, '\0');
    if (image.isNull())
        return hash;
    const QImage grey = image.convertToFormat(QImage::Format_RGB32)
                            .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() != 8 || grey.height() != 8)
        return hash;
    // Copied row by row, since a QImage row may be padded beyond its pixels.
    for (int y = 0; y < 8; ++y)
        std::memcpy(hash.data() + y * 8, grey.constScanLine(y), 8);
    return hash;
}

// Sums the brightness differences cell by cell: from 0 for equal hashes to 64 * 255 = 16320 for
// black against white. Bytes beyond the shorter array are ignored.
int ScreenSamplerService::hashDiff(const QByteArray& a, const QByteArray& b)
{
    const qsizetype length = std::min(a.size(), b.size());
    int sum = 0;
    // The cast to quint8 matters where char is signed: 200 against 100 has to give 100, but 200
    // would read as -56 and give 156.
    for (qsizetype i = 0; i < length; ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum;
}

QString ScreenSamplerService::fileName(const QString& prefix, double seconds)
{
    // The C library's rounding (halves to even), which QString::asprintf does not share.
    char whole[32];
    // Times before the clock's zero are named 0. So 83.6 gives 84, 2.5 gives 2 and -3.2 gives 0.
    std::snprintf(whole, sizeof whole, "%.0f", std::max(0.0, seconds));
    return prefix + QString::fromLatin1(whole) + QStringLiteral(".jpg");
}

bool ScreenSamplerService::shouldSave(int distance, std::optional<std::chrono::milliseconds> sinceLastCapture,
                                      std::chrono::milliseconds minimumSpacing)
{
    // A distance equal to the threshold already counts as a change, as an elapsed time equal to
    // the spacing counts as enough. Without an earlier capture the spacing does not apply.
    if (distance < kChangeThreshold)
        return false;
    return !sinceLastCapture || *sinceLastCapture >= minimumSpacing;
}

void ScreenSamplerService::start(const CaptureFilter& filter, const QString& screenshotsDir,
                                 std::shared_ptr<const RecordingClock> clock)
{
    // One loop at a time: the earlier one ends at its next check and lists nothing more.
    if (m_run)
        m_run->cancel();
    auto run = std::make_shared<Run>();
    run->filter = filter;
    run->screenshotsDir = screenshotsDir;
    run->clock = std::move(clock);
    m_run = run;
    if (run->filter.kind == CaptureFilter::Kind::Portal && run->filter.portalStream) {
        // Weak, so that the connection does not keep the run alive. The call is queued and may
        // arrive after a stop or a newer start(), hence the comparison with m_run before anything
        // is ended.
        const std::weak_ptr<Run> weakRun = run;
        const auto streamOver = [this, weakRun] {
            if (const std::shared_ptr<Run> current = weakRun.lock(); current && current == m_run)
                endSampling();
        };
        run->streamEnded = connect(run->filter.portalStream->frames(), &PipeWireFrameStream::ended, this,
                                   streamOver, Qt::QueuedConnection);
        // A stream that ended before the start ends the sampling as soon as it has begun.
        if (run->filter.portalStream->hasEnded())
            QMetaObject::invokeMethod(this, streamOver, Qt::QueuedConnection);
    }
    // With no hash to compare with, the first pass of the new run saves a shot whatever the screen
    // shows.
    m_lastHash.reset();
    m_lastCaptureTime.reset();
    if (!m_capturedScreenshots.isEmpty()) {
        m_capturedScreenshots.clear();
        Q_EMIT capturedScreenshotsChanged();
    }
    setCapturing(true);
    // Not awaited: the coroutine runs up to its first wait here and then goes on from the event
    // loop.
    runLoop(run);
    corvinta::logLine(kComponent, QStringLiteral("Started — polling every ") +
                                      QString::number(double(m_timings.passInterval.count()) / 1000.0) +
                                      QStringLiteral(" s"));
}

// Ends the sampling when the stream ends by itself. Unlike stop() it keeps the screenshots in the
// list, so that a later stop() can still hand them over.
void ScreenSamplerService::endSampling()
{
    if (!m_run)
        return;
    m_run->cancel();
    m_run.reset();
    setCapturing(false);
    corvinta::logLine(kComponent, QStringLiteral("Stopped — ") +
                                      QString::number(m_capturedScreenshots.size()) +
                                      QStringLiteral(" screenshot(s) captured"));
}

QList<MeetingScreenshot> ScreenSamplerService::stop()
{
    // There may be no run left when the stream ended earlier; the list is handed over all the
    // same.
    if (m_run) {
        m_run->cancel();
        m_run.reset();
    }
    setCapturing(false);
    // Emptied before the signal, so that a slot reading the list already sees it empty.
    QList<MeetingScreenshot> result = std::exchange(m_capturedScreenshots, {});
    if (!result.isEmpty())
        Q_EMIT capturedScreenshotsChanged();
    corvinta::logLine(kComponent, QStringLiteral("Stopped — ") + QString::number(result.size()) +
                                      QStringLiteral(" screenshot(s) captured"));
    return result;
}

// Waits for the delay or until cancel() cuts it short. It does not tell which of the two happened,
// so the caller has to check the run's flag afterwards. The run is taken by value to outlive the
// suspension.
QCoro::Task<> ScreenSamplerService::waitUnlessCancelled(std::shared_ptr<Run> run,
                                                        std::chrono::milliseconds delay)
{
    // A cancel that came before the wait found no timer to cut short.
    if (run->cancelled)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    run->waiting = &timer;
    timer.start(delay);
    co_await timer;
    // Cleared before the timer goes out of scope, or cancel() would restart a destroyed timer.
    run->waiting = nullptr;
}

QCoro::Task<> ScreenSamplerService::runLoop(std::shared_ptr<Run> run)
{
    // The service may be deleted during any wait below, so the members are reached through this
    // pointer and the timings are copied up front.
    QPointer<ScreenSamplerService> self(this);
    const Timings timings = m_timings;
    // Tasks and futures are named before they are awaited (CONTRIBUTING.md, "Coroutines").
    QCoro::Task<> firstWait = waitUnlessCancelled(run, timings.initialDelay);
    co_await std::move(firstWait);
    while (self && !run->cancelled) {
        // While the recording is paused nothing is captured, not even the fingerprint: the
        // first pass after the pause compares with the screen as it was before it.
        if (!run->clock->isPaused()) {
            PassInput input{self->m_capture,        run,
                            self->m_lastHash,       self->m_lastCaptureTime,
                            timings.minimumSpacing, timings.monotonicNow};
            // Captures, encoding and disk access stay off the main thread. The next pass starts
            // only after this one has been awaited, so the passes of one run do not overlap.
            QFuture<PassOutput> pass = QtConcurrent::run(&ScreenSamplerService::runPass, std::move(input));
            PassOutput output = co_await pass;
            // The run ended while the pass was at work: its file would be in nobody's list, so it
            // is removed, and the hash and capture time are left to a newer run.
            if (!self || run->cancelled) {
                if (output.screenshot)
                    QFile::remove(output.screenshot->imageFileURL.toLocalFile());
                co_return;
            }
            // Replaced also when nothing was saved: the next pass compares with the screen of this
            // one, not with the last saved shot.
            if (output.hash)
                self->m_lastHash = output.hash;
            if (output.captureTime)
                self->m_lastCaptureTime = output.captureTime;
            if (output.screenshot) {
                self->append(*output.screenshot);
                corvinta::logLine(kComponent, QStringLiteral("Saved screenshot at ") +
                                                  output.screenshot->formattedTimestamp() +
                                                  QStringLiteral(" → ") +
                                                  output.screenshot->imageFileURL.fileName());
            }
        }
        // Sent after each completed turn, also one that a pause left empty, but not when the run
        // was cancelled during its pass.
        Q_EMIT self->samplingPassFinished();
        QCoro::Task<> nextWait = waitUnlessCancelled(run, timings.passInterval);
        co_await std::move(nextWait);
    }
}

// One pass, on a pool thread: thumbnail, hash, decision, and only then the costlier full capture.
// Each early return hands back what is known so far.
ScreenSamplerService::PassOutput ScreenSamplerService::runPass(PassInput input)
{
    PassOutput output;
    const Run& run = *input.run;
    if (!input.capture || run.screenshotsDir.isEmpty())
        return output;

    const std::optional<QImage> thumbnail = input.capture->capture(run.filter, kThumbnailSize);
    if (!thumbnail)
        return output;
    // A pause that began while the thumbnail was taken: this turn takes nothing.
    if (run.clock->isPaused())
        return output;
    const QByteArray hash = computeHash(*thumbnail);
    // Read before the full capture, so the shot is stamped with the moment the change was seen,
    // not with the end of the slower work.
    const double seconds = run.clock->seconds();
    // The spacing goes by the monotonic clock: a wall clock set back would stop the shots.
    const auto monotonicNow = input.monotonicNow();
    // Set before the decision, so that every later return carries it.
    output.hash = hash;

    // No earlier hash means the first pass that got a thumbnail: it skips the test and goes on to
    // save.
    if (input.lastHash) {
        const int distance = hashDiff(hash, *input.lastHash);
        std::optional<std::chrono::milliseconds> since;
        if (input.lastCaptureTime)
            since =
                std::chrono::duration_cast<std::chrono::milliseconds>(monotonicNow - *input.lastCaptureTime);
        if (!shouldSave(distance, since, input.minimumSpacing))
            return output;
    }

    // Counts for the spacing even when the capture below fails.
    output.captureTime = monotonicNow;
    const std::optional<QImage> image = input.capture->capture(run.filter, kCaptureSize);
    if (!image)
        return output;
    const QByteArray jpeg = encodeJpeg(*image, kSampledJpegQuality);
    // Spares the write once the run is cancelled. A cancel that comes later is caught in
    // runLoop(), which removes the file.
    if (jpeg.isEmpty() || run.cancelled)
        return output;

    // The folder is not created here, unlike in captureNow(); if it is missing, the write fails
    // and is logged.
    const auto written = writeUnique(run.screenshotsDir, fileName(QString(), seconds), jpeg);
    if (const auto* failed = std::get_if<WriteFailed>(&written)) {
        corvinta::logLine(kComponent, QStringLiteral("Failed to save screenshot: ") + failed->error);
        return output;
    }
    output.screenshot = makeScreenshot(seconds, std::get<Written>(written).path);
    return output;
}

// Takes one full screenshot at once, with no test for change or spacing, and leaves the loop's
// hash and capture time alone. It gives nothing when no sampling is running or when the capture,
// encoding or writing fails. The folder is taken by value because the caller's string may be gone
// once the coroutine is suspended.
QCoro::Task<std::optional<ScreenSamplerService::Snapshot>> ScreenSamplerService::captureNow(QString folder)
{
    if (!m_run)
        co_return std::nullopt;
    QPointer<ScreenSamplerService> self(this);
    // Shared copies for the pool thread, which thus does not touch the service.
    std::shared_ptr<Run> run = m_run;
    std::shared_ptr<ScreenCapture> capture = m_capture;

    // The snapshot is finished even when the sampling ends meanwhile: the user asked for it,
    // and the caller gives it to the recording it was asked in.
    auto work = [](std::shared_ptr<ScreenCapture> capture, std::shared_ptr<Run> run,
                   QString folder) -> std::optional<MeetingScreenshot> {
        if (!capture)
            return std::nullopt;
        const std::optional<QImage> image = capture->capture(run->filter, kCaptureSize);
        if (!image)
            return std::nullopt;
        // During a pause the clock stands still, so a snapshot taken then gets the paused
        // position.
        const double seconds = run->clock->seconds();
        QDir().mkpath(folder);
        const QByteArray jpeg = encodeJpeg(*image, kSnapshotJpegQuality);
        if (jpeg.isEmpty())
            return std::nullopt;
        // The prefix keeps snapshots apart from sampled shots: at 83.6 seconds they are
        // snap_84.jpg and 84.jpg.
        const auto written = writeUnique(folder, fileName(QStringLiteral("snap_"), seconds), jpeg);
        if (const auto* failed = std::get_if<WriteFailed>(&written)) {
            corvinta::logLine(kComponent, QStringLiteral("Failed to save screenshot: ") + failed->error);
            return std::nullopt;
        }
        return makeScreenshot(seconds, std::get<Written>(written).path);
    };
    // Named before it is awaited (CONTRIBUTING.md, "Coroutines").
    QFuture<std::optional<MeetingScreenshot>> taking = QtConcurrent::run(work, capture, run, folder);
    const std::optional<MeetingScreenshot> shot = co_await taking;
    if (!shot)
        co_return std::nullopt;
    const QString what = QStringLiteral("Manual snap at ") + shot->formattedTimestamp() +
                         QStringLiteral(" → ") + shot->imageFileURL.fileName();
    // A stop, the stream's end or a newer start() came in between. The shot must not enter a list
    // it does not belong to, yet its file stays and false tells the caller that it was not listed.
    if (!self || self->m_run != run) {
        corvinta::logLine(kComponent, what + QStringLiteral(" (after the sampling ended)"));
        co_return Snapshot{*shot, false};
    }
    self->append(*shot);
    corvinta::logLine(kComponent, what);
    co_return Snapshot{*shot, true};
}

} // namespace corvinta
