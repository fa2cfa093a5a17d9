#pragma once
// Takes screenshots of the chosen display or window whenever its content changes, stamped with
// the recording's clock (RecordingClock, pauses left out).
//
//   ScreenSamplerService sampler(std::make_shared<ScreenCapture>());
//   sampler.start(filter, meetingScreenshotFolder, recordingClock);
//   ... QList<MeetingScreenshot> shots = sampler.stop();
//
// Threads: the service lives on the main thread; start(), stop() and captureNow() are called
// there and every change to the list and the flags happens there. A pass runs on the global
// thread pool with a copy of the working state taken when it begins; its results are applied on
// the main thread only while the run that started it is still the current one. stop() and a new
// start() cancel the running loop; a pass still in flight then leaves no file and lists nothing.
//
// Ownership: the service shares the capture it is given; a portal filter's stream is closed by
// the sampling when it ends, so the desktop stops sharing with it.
#include "CaptureFilter.h"
#include "MeetingScreenshot.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace corvinta {

class RecordingClock;
class ScreenCapture;

class ScreenSamplerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(int capturedScreenshotCount READ capturedScreenshotCount NOTIFY capturedScreenshotsChanged)
public:
    struct Timings
    {
        std::chrono::milliseconds initialDelay{2000};
        std::chrono::milliseconds passInterval{5000};
        // Least time between two full captures of the sampling loop.
        std::chrono::milliseconds minimumSpacing{10000};
        // The monotonic clock the spacing goes by; called on the pool's threads.
        std::function<std::chrono::steady_clock::time_point()> monotonicNow = [] {
            return std::chrono::steady_clock::now();
        };
    };

    static constexpr QSize kThumbnailSize{64, 36};
    static constexpr QSize kCaptureSize{1440, 900};
    static constexpr int kSampledJpegQuality = 75;
    static constexpr int kSnapshotJpegQuality = 82;
    // Least summed grey difference of two fingerprints that counts as a change.
    static constexpr int kChangeThreshold = 961;

    explicit ScreenSamplerService(std::shared_ptr<ScreenCapture> capture, QObject* parent = nullptr);
    ScreenSamplerService(std::shared_ptr<ScreenCapture> capture, Timings timings, QObject* parent = nullptr);
    ~ScreenSamplerService() override;

    // Starts sampling `filter` into `screenshotsDir` (which must exist), stamping the shots
    // with `clock` (the recording's, which its owner pauses and resumes). Empties the list. A
    // loop already running is stopped first.
    void start(const CaptureFilter& filter, const QString& screenshotsDir,
               std::shared_ptr<const RecordingClock> clock);
    // Stops sampling and hands over the screenshots listed since start(), oldest first.
    QList<MeetingScreenshot> stop();

    // A manual snapshot, and whether it joined this service's list.
    struct Snapshot
    {
        MeetingScreenshot screenshot;
        bool listed = false;
    };
    // One manual snapshot of the current filter into `folder` (created when missing), stamped
    // by the clock when it is captured; nothing while idle. Finishes once the file is written;
    // none when nothing was captured or the write failed. The snapshot joins the list when the
    // sampling it was asked in still runs. When that sampling ended meanwhile (stop(), a new
    // start()) it is not listed and the stop did not hand it over: it is returned unlisted,
    // its file kept, for the caller to give to the recording it was asked in.
    QCoro::Task<std::optional<Snapshot>> captureNow(QString folder);

    bool isCapturing() const { return m_isCapturing; }
    QList<MeetingScreenshot> capturedScreenshots() const { return m_capturedScreenshots; }
    int capturedScreenshotCount() const { return int(m_capturedScreenshots.size()); }
    // The application state's own full-screen snapshots join the list here.
    void appendCapturedScreenshot(const MeetingScreenshot& screenshot);

    // The 8 × 8 grey fingerprint of an image (64 bytes, row by row; all 0 for a null image).
    static QByteArray computeHash(const QImage& image);
    // Summed absolute difference of the bytes, over the shorter of the two.
    static int hashDiff(const QByteArray& a, const QByteArray& b);
    // The file name for a shot stamped `seconds`: the whole seconds the way
    // "%.0f" writes them, never below 0, after `prefix` ("" or "snap_"), then ".jpg".
    static QString fileName(const QString& prefix, double seconds);
    // Whether a pass saves, given the distance to the previous fingerprint and the time since
    // the last full capture (none before the first).
    static bool shouldSave(int distance, std::optional<std::chrono::milliseconds> sinceLastCapture,
                           std::chrono::milliseconds minimumSpacing);

Q_SIGNALS:
    void isCapturingChanged();
    void capturedScreenshotsChanged();
    // A turn of the sampling loop ended (main thread): its pass's results were applied, or the
    // clock was paused and nothing was captured.
    void samplingPassFinished();

private:
    struct PassInput;
    struct PassOutput;
    struct Run;

    QCoro::Task<> runLoop(std::shared_ptr<Run> run);
    static QCoro::Task<> waitUnlessCancelled(std::shared_ptr<Run> run, std::chrono::milliseconds delay);
    static PassOutput runPass(PassInput input);
    void setCapturing(bool capturing);
    // The stream of the current run has ended: the sampling ends, its list stays.
    void endSampling();
    void append(const MeetingScreenshot& screenshot);

    std::shared_ptr<ScreenCapture> m_capture;
    Timings m_timings;

    QList<MeetingScreenshot> m_capturedScreenshots;
    bool m_isCapturing = false;
    // The current run (filter, folder, clock and its cancellation); none while idle.
    std::shared_ptr<Run> m_run;
    std::optional<QByteArray> m_lastHash;
    std::optional<std::chrono::steady_clock::time_point> m_lastCaptureTime; // monotonic
};

} // namespace corvinta
