// The sampler on a private X server whose content the tests change by painting a window
// over the whole screen.
#include "ScreenSamplerService.h"

#include "RecordingClock.h"
#include "ScreenCapture.h"
#include "TestSupport.h"
#include "X11TestSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace corvinta;

using corvinta::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A recording's clock on time that the test moves by hand, from 0 s.
struct HandClock
{
    void set(double seconds) { *now = seconds; }

    const std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    const std::shared_ptr<RecordingClock> clock =
        std::make_shared<RecordingClock>(at(0), [now = now] { return at(*now); });

    static RecordingClock::TimePoint at(double seconds)
    {
        return RecordingClock::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
    }
};

// Holds the private X server for this connection alone: every capture waits until release().
class ServerGrab
{
public:
    explicit ServerGrab(X11TestSession& x11) : m_x11(x11)
    {
        xcb_grab_server(m_x11.connection());
        m_x11.sync(); // the grab is in force before anything else is asked of the server
    }
    ~ServerGrab() { release(); }
    void release()
    {
        if (std::exchange(m_held, false)) {
            xcb_ungrab_server(m_x11.connection());
            m_x11.sync();
        }
    }

private:
    X11TestSession& m_x11;
    bool m_held = true;
};

class ScreenSamplerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_x11 = new X11TestSession(false); }
    static void TearDownTestSuite()
    {
        delete s_x11;
        s_x11 = nullptr;
    }
    void SetUp() override
    {
        if (!s_x11->ok())
            FAIL() << s_x11->error().toStdString();
        m_capture = std::make_shared<ScreenCapture>(s_x11->displayName());
        ASSERT_TRUE(m_capture->isConnected());
        m_screen = s_x11->createWindow({.title = QStringLiteral("screen"),
                                        .geometry = QRect(0, 0, 1920, 1080),
                                        .overrideRedirect = true,
                                        .colour = 0x204060});
        m_display = CaptureFilter::forDisplay(m_capture->displays().first());
        ASSERT_TRUE(m_folder.isValid());
        // Warms up the shared memory and the JPEG writer so first passes take their usual time.
        ASSERT_TRUE(m_capture->capture(m_display, QSize(1440, 900)));
        QImage(8, 8, QImage::Format_RGB32).save(m_folder.filePath(QStringLiteral("warm.jpeg")), "JPG");
        QFile::remove(m_folder.filePath(QStringLiteral("warm.jpeg")));
    }
    void TearDown() override
    {
        // A destroyed sampler's loop ends at its next turn of the event loop.
        m_sampler.reset();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        if (m_screen)
            s_x11->destroyWindow(m_screen);
    }

    ScreenSamplerService& sampler(std::chrono::milliseconds initialDelay,
                                  std::chrono::milliseconds passInterval, std::chrono::milliseconds spacing)
    {
        m_sampler = std::make_unique<ScreenSamplerService>(
            m_capture, ScreenSamplerService::Timings{initialDelay, passInterval, spacing});
        return *m_sampler;
    }
    void paint(quint32 colour) { s_x11->setColour(m_screen, colour); }
    bool waitForPasses(QSignalSpy& passes, int count, int timeoutMs = 5000)
    {
        const int target = int(passes.count()) + count;
        return waitUntil([&] { return passes.count() >= target; }, timeoutMs);
    }
    QStringList files(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    }
    // One of the application state's own snapshots.
    static MeetingScreenshot screenshot(double seconds, const QString& path)
    {
        MeetingScreenshot shot;
        shot.timestamp = seconds;
        shot.imageFileURL = QUrl::fromLocalFile(path);
        return shot;
    }
    // A recording's clock that started `seconds` ago and runs on.
    static std::shared_ptr<RecordingClock> secondsAgo(double seconds)
    {
        return std::make_shared<RecordingClock>(
            std::chrono::steady_clock::now() -
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds)));
    }

    static X11TestSession* s_x11;
    std::shared_ptr<ScreenCapture> m_capture;
    std::unique_ptr<ScreenSamplerService> m_sampler;
    xcb_window_t m_screen = 0;
    CaptureFilter m_display;
    QTemporaryDir m_folder;
};
X11TestSession* ScreenSamplerTest::s_x11 = nullptr;

TEST_F(ScreenSamplerTest, FirstPassSavesAndAStillScreenSavesOnce)
{
    corvinta::test::LogCapture log;
    ScreenSamplerService& service = sampler(10ms, 20ms, 0ms);
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    HandClock time; // stands at 11.5 s, however long the pass takes
    time.set(11.5);
    service.start(m_display, m_folder.path(), time.clock);
    EXPECT_TRUE(service.isCapturing());
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    ASSERT_TRUE(waitForPasses(passes, 8));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);

    const MeetingScreenshot shot = service.capturedScreenshots().first();
    EXPECT_EQ(shot.imageFileURL.fileName(), QStringLiteral("12.jpg"));
    EXPECT_GE(shot.timestamp, 11.5);
    EXPECT_LT(shot.timestamp, 12.5);
    EXPECT_EQ(shot.formattedTimestamp(),
              shot.timestamp < 12 ? QStringLiteral("0:11") : QStringLiteral("0:12"));
    QImageReader reader(shot.imageFileURL.toLocalFile());
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(1440, 900));
    const QRgb centre = image.pixel(720, 450);
    EXPECT_NEAR(qRed(centre), 0x20, 6);
    EXPECT_NEAR(qGreen(centre), 0x40, 6);
    EXPECT_NEAR(qBlue(centre), 0x60, 6);
    EXPECT_EQ(files(m_folder.path()), QStringList{QStringLiteral("12.jpg")});
    EXPECT_TRUE(log.contains(QStringLiteral("[ScreenSampler] Saved screenshot at ") +
                             shot.formattedTimestamp() + QStringLiteral(" → 12.jpg")));
}

TEST_F(ScreenSamplerTest, LogsItsStartAndStop)
{
    corvinta::test::LogCapture log;
    ScreenSamplerService service(m_capture); // the real timings: no pass within this test
    service.start(m_display, m_folder.path(), secondsAgo(0));
    service.appendCapturedScreenshot(screenshot(1, m_folder.filePath(QStringLiteral("a.jpg"))));
    EXPECT_EQ(service.stop().size(), 1);
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("[ScreenSampler] Started — polling every 5 s"),
                           QStringLiteral("[ScreenSampler] Stopped — 1 screenshot(s) captured")}));
}

TEST_F(ScreenSamplerTest, AChangeWithinTheSpacingIsNotSavedLater)
{
    // The spacing goes by a clock the test moves, so no pass is ever late for it.
    constexpr auto spacing = 10s;
    std::atomic<std::chrono::steady_clock::duration> elapsed{};
    const auto origin = std::chrono::steady_clock::now();
    ScreenSamplerService::Timings timings{10ms, 20ms, spacing};
    timings.monotonicNow = [&elapsed, origin] { return origin + elapsed.load(); };
    m_sampler = std::make_unique<ScreenSamplerService>(m_capture, timings);
    ScreenSamplerService& service = *m_sampler;
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    paint(0x204060);
    service.start(m_display, m_folder.path(), secondsAgo(0));
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));

    elapsed = spacing - 1ms;
    paint(0xffffff); // too soon after the first shot
    // Two passes end after the paint: the second of them began after it.
    ASSERT_TRUE(waitForPasses(passes, 2));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);

    // The spacing has passed, but the fingerprint moved on with the change: the passes that
    // begin after that save nothing.
    elapsed = spacing;
    ASSERT_TRUE(waitForPasses(passes, 2));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);

    paint(0x000000);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 2; }));
    // The spacing starts again from the second shot.
    elapsed = 2 * spacing - 1ms;
    paint(0x406080);
    ASSERT_TRUE(waitForPasses(passes, 2));
    EXPECT_EQ(service.capturedScreenshotCount(), 2);
    elapsed = 2 * spacing;
    paint(0x608040);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 3; }));
    ASSERT_TRUE(waitForPasses(passes, 2));
    EXPECT_EQ(service.capturedScreenshotCount(), 3);
}

TEST_F(ScreenSamplerTest, ManualSnapshotsNeverShareAName)
{
    corvinta::test::LogCapture log;
    ScreenSamplerService& service = sampler(1h, 1h, 0ms);
    const QString folder = m_folder.filePath(QStringLiteral("meeting/screenshots")); // made on demand
    // Both snapshots are stamped 11.5 s, so both fall in second 12.
    HandClock time;
    time.set(11.5);
    service.start(m_display, m_folder.path(), time.clock);
    QCoro::waitFor(service.captureNow(folder));
    ASSERT_EQ(service.capturedScreenshotCount(), 1);
    const MeetingScreenshot first = service.capturedScreenshots().first();
    EXPECT_EQ(first.imageFileURL.fileName(), QStringLiteral("snap_12.jpg"));
    QFile firstFile(first.imageFileURL.toLocalFile());
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    firstFile.close();

    paint(0x00ff00);
    service.start(m_display, m_folder.path(), time.clock);
    QCoro::waitFor(service.captureNow(folder));
    ASSERT_EQ(service.capturedScreenshotCount(), 1);
    const MeetingScreenshot second = service.capturedScreenshots().first();
    EXPECT_EQ(second.imageFileURL.fileName(), QStringLiteral("snap_12_2.jpg"));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(files(folder), (QStringList{QStringLiteral("snap_12.jpg"), QStringLiteral("snap_12_2.jpg")}));
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstFile.readAll(), firstBytes); // the earlier picture is still there
    const QImage image(second.imageFileURL.toLocalFile());
    EXPECT_EQ(image.size(), QSize(1440, 900));
    EXPECT_GT(qGreen(image.pixel(720, 450)), 240);
    EXPECT_TRUE(log.contains(QStringLiteral("[ScreenSampler] Manual snap at ") + second.formattedTimestamp() +
                             QStringLiteral(" → snap_12_2.jpg")));

    // Idle: nothing is taken.
    service.stop();
    QCoro::waitFor(service.captureNow(folder));
    EXPECT_EQ(service.capturedScreenshotCount(), 0);
    EXPECT_EQ(files(folder).size(), 2);
}

TEST_F(ScreenSamplerTest, AManualSnapshotDoesNotDelayTheNextSampledOne)
{
    constexpr auto spacing = 300ms;
    ScreenSamplerService& service = sampler(10ms, 20ms, spacing);
    service.start(m_display, m_folder.path(), secondsAgo(0));
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    // The spacing since the sampled shot has passed.
    const auto listed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - listed >= spacing; }));

    QCoro::waitFor(service.captureNow(m_folder.path()));
    paint(0xabcdef); // a change right after the snapshot is sampled all the same
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 3; }));
    const QList<MeetingScreenshot> shots = service.capturedScreenshots();
    EXPECT_TRUE(shots[1].imageFileURL.fileName().startsWith(QStringLiteral("snap_")));
    EXPECT_FALSE(shots[2].imageFileURL.fileName().startsWith(QStringLiteral("snap_")));
}

TEST_F(ScreenSamplerTest, FilesThatCannotBeWrittenAreNotListed)
{
    corvinta::test::LogCapture log;
    ScreenSamplerService& service = sampler(10ms, 20ms, 0ms);
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    // The sampler relies on its folder existing; a missing one fails every write.
    const QString missing = m_folder.filePath(QStringLiteral("gone"));
    service.start(m_display, missing, secondsAgo(0));
    ASSERT_TRUE(waitForPasses(passes, 3));
    EXPECT_EQ(service.capturedScreenshotCount(), 0);
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("[ScreenSampler] Failed to save screenshot: "));
    }));

    // A snapshot folder that cannot be made: a file stands where its parent should be.
    QFile blocker(m_folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCoro::waitFor(service.captureNow(m_folder.filePath(QStringLiteral("blocker/screenshots"))));
    EXPECT_EQ(service.capturedScreenshotCount(), 0);

    // Sampling goes on and lists again once writing works.
    QDir().mkpath(missing);
    paint(0xffffff);
    EXPECT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
}

TEST_F(ScreenSamplerTest, StopHandsOverEverythingInOrder)
{
    ScreenSamplerService& service = sampler(10ms, 20ms, 0ms);
    QSignalSpy capturing(&service, &ScreenSamplerService::isCapturingChanged);
    HandClock time;
    time.set(3);
    service.start(m_display, m_folder.path(), time.clock);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    const MeetingScreenshot own = screenshot(3.5, m_folder.filePath(QStringLiteral("own.jpg")));
    service.appendCapturedScreenshot(own);
    paint(0xff00ff);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 3; }));

    const QList<MeetingScreenshot> shots = service.stop();
    ASSERT_EQ(shots.size(), 3);
    EXPECT_EQ(shots[0].imageFileURL.fileName(), QStringLiteral("3.jpg"));
    EXPECT_EQ(shots[1].id, own.id);
    EXPECT_LE(shots[0].timestamp, shots[2].timestamp);
    EXPECT_FALSE(service.isCapturing());
    EXPECT_EQ(capturing.count(), 2);
    EXPECT_TRUE(service.stop().isEmpty());

    // Nothing more arrives after the stop: a sampler started now on the same screen has three
    // passes, in which a loop that had gone on would have had passes of its own.
    QSignalSpy passesAfterStop(&service, &ScreenSamplerService::samplingPassFinished);
    paint(0x00ffff);
    ScreenSamplerService other(std::make_shared<ScreenCapture>(s_x11->displayName()),
                               ScreenSamplerService::Timings{10ms, 20ms, 0ms});
    QSignalSpy otherPasses(&other, &ScreenSamplerService::samplingPassFinished);
    QTemporaryDir otherFolder;
    other.start(m_display, otherFolder.path(), secondsAgo(0));
    ASSERT_TRUE(waitForPasses(otherPasses, 3));
    other.stop();
    EXPECT_EQ(passesAfterStop.count(), 0);
    EXPECT_EQ(service.capturedScreenshotCount(), 0);
}

TEST_F(ScreenSamplerTest, ASecondStartEndsTheFirstLoop)
{
    ScreenSamplerService& service = sampler(60ms, 20ms, 0ms);
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    QTemporaryDir first;
    QTemporaryDir second;
    service.start(m_display, first.path(), secondsAgo(0));
    service.start(m_display, second.path(), secondsAgo(0));
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    paint(0x112233);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 2; }));
    // A first loop still running would have had its first pass, which always saves, long
    // before the second loop's passes that follow.
    ASSERT_TRUE(waitForPasses(passes, 3));
    EXPECT_EQ(service.capturedScreenshotCount(), 2);
    EXPECT_TRUE(files(first.path()).isEmpty());
    EXPECT_EQ(files(second.path()).size(), 2);
}

TEST_F(ScreenSamplerTest, APassInFlightAtStopNeverReachesTheNextRecording)
{
    ScreenSamplerService& service = sampler(0ms, 1ms, 0ms);
    QList<std::shared_ptr<QTemporaryDir>> folders;
    QList<QList<MeetingScreenshot>> handedOver;
    for (int round = 0; round < 12; ++round) {
        folders.append(std::make_shared<QTemporaryDir>());
        service.start(m_display, folders.last()->path(), secondsAgo(0));
        paint(round % 2 ? 0xffffff : 0x000000);
        QTest::qWait(int(QRandomGenerator::global()->bounded(25)));
        handedOver.append(service.stop());
    }
    // The passes and snapshots still in flight end, and their results come back to this
    // thread, where a stopped run removes what it wrote.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.capturedScreenshotCount(), 0);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // Every file of a recording was handed over with it, and nothing else.
        QStringList listed;
        for (const MeetingScreenshot& shot : handedOver[i]) {
            EXPECT_EQ(QFileInfo(shot.imageFileURL.toLocalFile()).absolutePath(), folders[i]->path());
            listed.append(shot.imageFileURL.fileName());
        }
        listed.sort();
        EXPECT_EQ(files(folders[i]->path()), listed) << "round " << i;
    }
}

// A pause of the recording's clock: the loop turns but captures nothing, a snapshot is taken at
// the paused position, and the shots after it leave the paused span out of their timestamps.
TEST_F(ScreenSamplerTest, APauseTakesNothingAndIsLeftOutOfTheTimestamps)
{
    HandClock time;
    ScreenSamplerService& service = sampler(10ms, 20ms, 0ms);
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    time.set(4);
    service.start(m_display, m_folder.path(), time.clock);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    EXPECT_EQ(service.capturedScreenshots()[0].timestamp, 4.0);

    // Paused at 4 s for 100 s, during which the screen changes.
    time.clock->setPaused(true);
    time.set(104);
    paint(0xffffff);
    ASSERT_TRUE(waitForPasses(passes, 5));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);
    EXPECT_EQ(files(m_folder.path()), QStringList{QStringLiteral("4.jpg")});

    const std::optional<ScreenSamplerService::Snapshot> snap =
        QCoro::waitFor(service.captureNow(m_folder.path()));
    ASSERT_TRUE(snap.has_value());
    EXPECT_TRUE(snap->listed);
    EXPECT_EQ(snap->screenshot.timestamp, 4.0);
    EXPECT_EQ(snap->screenshot.imageFileURL.fileName(), QStringLiteral("snap_4.jpg"));
    EXPECT_GT(qRed(QImage(snap->screenshot.imageFileURL.toLocalFile()).pixel(720, 450)), 240);
    ASSERT_TRUE(waitForPasses(passes, 2));
    EXPECT_EQ(service.capturedScreenshotCount(), 2);

    // Resumed; 3 s of recording later the change is sampled at 7 s, not at 107 s.
    time.clock->setPaused(false);
    time.set(107);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 3; }));
    const MeetingScreenshot after = service.capturedScreenshots()[2];
    EXPECT_EQ(after.timestamp, 7.0);
    EXPECT_EQ(after.imageFileURL.fileName(), QStringLiteral("7.jpg"));
    EXPECT_GT(qRed(QImage(after.imageFileURL.toLocalFile()).pixel(720, 450)), 240);
    EXPECT_EQ(files(m_folder.path()),
              (QStringList{QStringLiteral("4.jpg"), QStringLiteral("7.jpg"), QStringLiteral("snap_4.jpg")}));

    // A sampling started during a pause waits for the resume.
    time.clock->setPaused(true);
    QTemporaryDir later;
    service.start(m_display, later.path(), time.clock);
    ASSERT_TRUE(waitForPasses(passes, 5));
    EXPECT_EQ(service.capturedScreenshotCount(), 0);
    EXPECT_TRUE(files(later.path()).isEmpty());
    time.set(200); // 93 s more of pause
    time.clock->setPaused(false);
    time.set(201);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    EXPECT_EQ(service.capturedScreenshots()[0].timestamp, 8.0);
}

// A snapshot still being taken when its sampling ends (a stop, or a start for another
// recording) is finished and handed back unlisted, its file kept: the stop did not hand it
// over, so the caller gives it to its recording.
TEST_F(ScreenSamplerTest, ASnapshotInFlightWhenTheSamplingEndsIsHandedBackWithItsFile)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "a new start" : "a stop");
        QTemporaryDir folder;
        ScreenSamplerService& service = sampler(1h, 1h, 0ms);
        service.start(m_display, folder.path(), secondsAgo(3));
        ServerGrab grab(*s_x11);
        QCoro::Task<std::optional<ScreenSamplerService::Snapshot>> taking = service.captureNow(folder.path());
        QList<MeetingScreenshot> handedOver;
        if (restart)
            service.start(m_display, folder.path(), secondsAgo(0));
        else
            handedOver = service.stop();
        grab.release();
        const std::optional<ScreenSamplerService::Snapshot> snapshot = QCoro::waitFor(std::move(taking));
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_FALSE(snapshot->listed);
        EXPECT_TRUE(handedOver.isEmpty());
        EXPECT_EQ(service.capturedScreenshotCount(), 0);
        EXPECT_GE(snapshot->screenshot.timestamp, 3.0);
        EXPECT_TRUE(snapshot->screenshot.imageFileURL.fileName().startsWith(QStringLiteral("snap_")));
        EXPECT_FALSE(QImage(snapshot->screenshot.imageFileURL.toLocalFile()).isNull());
        EXPECT_EQ(files(folder.path()), QStringList{snapshot->screenshot.imageFileURL.fileName()});
        service.stop();
    }
}

TEST_F(ScreenSamplerTest, SamplesAWindowAndOutlivesIt)
{
    const xcb_window_t window = s_x11->createWindow({.title = QStringLiteral("slides"),
                                                     .geometry = QRect(100, 100, 800, 500),
                                                     .overrideRedirect = true,
                                                     .colour = 0xff0000});
    WindowInfo info;
    info.id = window;
    ScreenSamplerService& service = sampler(10ms, 20ms, 0ms);
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    service.start(CaptureFilter::forWindow(info), m_folder.path(), secondsAgo(-5)); // starts in the future
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    const MeetingScreenshot shot = service.capturedScreenshots().first();
    EXPECT_EQ(shot.imageFileURL.fileName(), QStringLiteral("0.jpg")); // never below 0
    EXPECT_LT(shot.timestamp, 0);
    const QImage image(shot.imageFileURL.toLocalFile());
    EXPECT_GT(qRed(image.pixel(720, 450)), 240);
    EXPECT_LT(qGreen(image.pixel(720, 450)), 20);

    s_x11->destroyWindow(window);
    ASSERT_TRUE(waitForPasses(passes, 5));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);
    EXPECT_TRUE(service.isCapturing());
}

} // namespace
