// The sampler on a private X server whose content the tests change by painting a window
// over the whole screen.
#include "ScreenSamplerService.h"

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
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;

using corvinta::test::waitUntil;
using namespace std::chrono_literals;

namespace {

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
    static QDateTime secondsAgo(double seconds)
    {
        return QDateTime::currentDateTimeUtc().addMSecs(-qint64(seconds * 1000));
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
    const QDateTime recordingStart = secondsAgo(11.5);
    service.start(m_display, m_folder.path(), recordingStart);
    EXPECT_TRUE(service.isCapturing());
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
    const double listedAtSeconds = double(recordingStart.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    ASSERT_TRUE(waitForPasses(passes, 8));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);

    // Timed by the pass, somewhere between the start and the listing however long it took,
    // and named after that time.
    const MeetingScreenshot shot = service.capturedScreenshots().first();
    EXPECT_GE(shot.timestamp, 11.5);
    EXPECT_LE(shot.timestamp, listedAtSeconds);
    const QString name = ScreenSamplerService::fileName(QString(), shot.timestamp);
    EXPECT_EQ(shot.imageFileURL.fileName(), name);
    const int wholeSeconds = int(shot.timestamp);
    EXPECT_EQ(shot.formattedTimestamp(),
              QStringLiteral("%1:%2").arg(wholeSeconds / 60).arg(wholeSeconds % 60, 2, 10, QLatin1Char('0')));
    QImageReader reader(shot.imageFileURL.toLocalFile());
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(1440, 900));
    const QRgb centre = image.pixel(720, 450);
    EXPECT_NEAR(qRed(centre), 0x20, 6);
    EXPECT_NEAR(qGreen(centre), 0x40, 6);
    EXPECT_NEAR(qBlue(centre), 0x60, 6);
    EXPECT_EQ(files(m_folder.path()), QStringList{name});
    EXPECT_TRUE(log.contains(QStringLiteral("[ScreenSampler] Saved screenshot at ") +
                             shot.formattedTimestamp() + QStringLiteral(" → ") + name));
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
    constexpr auto spacing = 1500ms;
    ScreenSamplerService& service = sampler(10ms, 25ms, spacing);
    QSignalSpy passes(&service, &ScreenSamplerService::samplingPassFinished);
    // The change must be seen within the spacing after the first shot; a machine so loaded
    // that it was not gets a fresh start (which forgets the earlier shot and fingerprint).
    std::chrono::steady_clock::time_point firstShotListed;
    bool seenWithinSpacing = false;
    for (int attempt = 0; attempt < 5 && !seenWithinSpacing; ++attempt) {
        paint(0x204060);
        const auto started = std::chrono::steady_clock::now(); // before the first shot is taken
        service.start(m_display, m_folder.path(), secondsAgo(0));
        ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 1; }));
        firstShotListed = std::chrono::steady_clock::now(); // after it was taken

        paint(0xffffff); // too soon after the first shot
        // Two passes end after the paint: the second of them began after it.
        ASSERT_TRUE(waitForPasses(passes, 2));
        seenWithinSpacing = std::chrono::steady_clock::now() - started < spacing;
        if (seenWithinSpacing) {
            EXPECT_EQ(service.capturedScreenshotCount(), 1);
        }
    }
    ASSERT_TRUE(seenWithinSpacing);

    // The spacing has passed, but the fingerprint moved on with the change: the passes that
    // begin after that save nothing.
    ASSERT_TRUE(
        waitUntil([&] { return std::chrono::steady_clock::now() - firstShotListed >= spacing; }, 10000));
    ASSERT_TRUE(waitForPasses(passes, 2));
    EXPECT_EQ(service.capturedScreenshotCount(), 1);

    paint(0x000000);
    ASSERT_TRUE(waitUntil([&] { return service.capturedScreenshotCount() == 2; }));
    ASSERT_TRUE(waitForPasses(passes, 4));
    EXPECT_EQ(service.capturedScreenshotCount(), 2);
}

TEST_F(ScreenSamplerTest, ManualSnapshotsNeverShareAName)
{
    corvinta::test::LogCapture log;
    ScreenSamplerService& service = sampler(1h, 1h, 0ms);
    const QString folder = m_folder.filePath(QStringLiteral("meeting/screenshots")); // made on demand
    // A start in the future names both snapshots after second 0 (names never go below it), so
    // the second meets the first one's name however long each took.
    service.start(m_display, m_folder.path(), secondsAgo(-30));
    QCoro::waitFor(service.captureNow(folder));
    ASSERT_EQ(service.capturedScreenshotCount(), 1);
    const MeetingScreenshot first = service.capturedScreenshots().first();
    EXPECT_EQ(first.imageFileURL.fileName(), QStringLiteral("snap_0.jpg"));
    QFile firstFile(first.imageFileURL.toLocalFile());
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    firstFile.close();

    paint(0x00ff00);
    service.start(m_display, m_folder.path(), secondsAgo(-30));
    QCoro::waitFor(service.captureNow(folder));
    ASSERT_EQ(service.capturedScreenshotCount(), 1);
    const MeetingScreenshot second = service.capturedScreenshots().first();
    EXPECT_EQ(second.imageFileURL.fileName(), QStringLiteral("snap_0_2.jpg"));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(files(folder), (QStringList{QStringLiteral("snap_0.jpg"), QStringLiteral("snap_0_2.jpg")}));
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstFile.readAll(), firstBytes); // the earlier picture is still there
    const QImage image(second.imageFileURL.toLocalFile());
    EXPECT_EQ(image.size(), QSize(1440, 900));
    EXPECT_GT(qGreen(image.pixel(720, 450)), 240);
    EXPECT_TRUE(log.contains(QStringLiteral("[ScreenSampler] Manual snap at ") + second.formattedTimestamp() +
                             QStringLiteral(" → snap_0_2.jpg")));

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
    service.start(m_display, m_folder.path(), secondsAgo(3));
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
