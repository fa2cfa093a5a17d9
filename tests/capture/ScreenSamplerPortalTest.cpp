// The sampler on a desktop portal's stream (the real portal and PipeWire, with the tests' own
// desktop side): the same change detection and files as on the X server, and the end of the
// sampling when the desktop stops the stream.
#include "PortalScreenCast.h"
#include "PortalTest.h"
#include "RecordingClock.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;
using namespace std::chrono_literals;
using corvinta::test::await;
using corvinta::test::showsColour;
using corvinta::test::waitUntil;

namespace {

// Limits for a loaded machine, not margins: the session answers in milliseconds.
constexpr int kLimitMs = 30000;

class ScreenSamplerPortalTest : public corvinta::test::PortalTest
{
protected:
    void SetUp() override
    {
        PortalTest::SetUp();
        if (HasFatalFailure())
            return;
        ScreenSamplerService::Timings timings;
        timings.initialDelay = 0ms;
        timings.passInterval = 10ms;
        timings.minimumSpacing = 0ms;
        // The portal's pictures need no X server: this capture reaches none.
        m_sampler = std::make_unique<ScreenSamplerService>(
            std::make_shared<ScreenCapture>(QByteArray(":65533")), timings);
        m_shotsDir = m_folder.filePath(QStringLiteral("shots"));
        QDir().mkpath(m_shotsDir);
    }

    CaptureFilter openFilter()
    {
        PortalScreenCast::Opened opened = await(m_portal->open(PortalSource::Monitor));
        EXPECT_TRUE(opened.stream) << opened.error.toStdString();
        CaptureFilter filter = CaptureFilter::forPortal(PortalSource::Monitor);
        filter.portalStream = opened.stream;
        return filter;
    }
    static bool waitForColour(const CaptureFilter& filter, const QColor& colour)
    {
        return waitUntil(
            [&] {
                const std::optional<QImage> frame = filter.portalStream->frames()->latestFrame();
                return frame && showsColour(*frame, colour);
            },
            kLimitMs);
    }
    static QImage picture(const MeetingScreenshot& shot) { return QImage(shot.imageFileURL.toLocalFile()); }

    QString m_shotsDir;
    std::unique_ptr<ScreenSamplerService> m_sampler;
    std::shared_ptr<RecordingClock> m_clock =
        std::make_shared<RecordingClock>(std::chrono::steady_clock::now());
};

TEST_F(ScreenSamplerPortalTest, ChangeOnScreenGivesScreenshotAndNoChangeGivesNone)
{
    const QColor first(0xc0, 0x30, 0x30);
    const QColor second(0x30, 0x30, 0xc0);
    m_session.paint(first);
    const CaptureFilter filter = openFilter();
    ASSERT_TRUE(filter.portalStream);
    ASSERT_TRUE(waitForColour(filter, first));

    QSignalSpy passes(m_sampler.get(), &ScreenSamplerService::samplingPassFinished);
    m_sampler->start(filter, m_shotsDir, m_clock);
    ASSERT_TRUE(waitUntil([&] { return m_sampler->capturedScreenshotCount() == 1; }, kLimitMs));
    // The same picture, pass after pass: nothing more.
    const qsizetype seen = passes.count();
    ASSERT_TRUE(waitUntil([&] { return passes.count() >= seen + 20; }, kLimitMs));
    EXPECT_EQ(m_sampler->capturedScreenshotCount(), 1);
    const QImage saved = picture(m_sampler->capturedScreenshots().first());
    EXPECT_EQ(saved.size(), ScreenSamplerService::kCaptureSize);
    EXPECT_TRUE(showsColour(saved, first, 24));

    // A new picture is saved once the stream shows it.
    m_session.paint(second);
    ASSERT_TRUE(waitForColour(filter, second));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<MeetingScreenshot> shots = m_sampler->capturedScreenshots();
            return shots.size() >= 2 && showsColour(picture(shots.last()), second, 24);
        },
        kLimitMs));
    // And nothing after it while it stays.
    const int count = m_sampler->capturedScreenshotCount();
    const qsizetype later = passes.count();
    ASSERT_TRUE(waitUntil([&] { return passes.count() >= later + 20; }, kLimitMs));
    EXPECT_EQ(m_sampler->capturedScreenshotCount(), count);

    // The manual snapshot takes the stream's picture too.
    const std::optional<ScreenSamplerService::Snapshot> snapshot = await(m_sampler->captureNow(m_shotsDir));
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->listed);
    EXPECT_TRUE(showsColour(picture(snapshot->screenshot), second, 24));

    EXPECT_EQ(m_sampler->stop().size(), count + 1);
    // The stop ends the stream, and with it the desktop's sharing.
    EXPECT_TRUE(filter.portalStream->hasEnded());
    EXPECT_TRUE(waitUntil([&] { return m_session.liveStreams() == 0; }, kLimitMs));
}

TEST_F(ScreenSamplerPortalTest, StreamStoppedByTheDesktopEndsTheSamplingAndKeepsItsScreenshots)
{
    const CaptureFilter filter = openFilter();
    ASSERT_TRUE(filter.portalStream);
    ASSERT_TRUE(waitUntil([&] { return filter.portalStream->frames()->frameCount() > 0; }, kLimitMs));

    corvinta::test::LogCapture log;
    QSignalSpy capturing(m_sampler.get(), &ScreenSamplerService::isCapturingChanged);
    m_sampler->start(filter, m_shotsDir, m_clock);
    ASSERT_TRUE(waitUntil([&] { return m_sampler->capturedScreenshotCount() == 1; }, kLimitMs));
    EXPECT_TRUE(log.contains(QStringLiteral("[ScreenSampler] Started — polling every 0.01 s")));

    m_session.stopStreams();
    ASSERT_TRUE(waitUntil([&] { return !m_sampler->isCapturing(); }, kLimitMs));
    EXPECT_EQ(capturing.count(), 2); // on at the start, off at the stream's end
    EXPECT_EQ(m_sampler->capturedScreenshotCount(), 1);
    EXPECT_EQ(log.lines().count(QStringLiteral("[ScreenSampler] Stopped — 1 screenshot(s) captured")), 1);
    // No pass runs after the end: the sampling says nothing more.
    const QStringList linesAtTheEnd = log.lines().filter(QStringLiteral("[ScreenSampler]"));
    // Nothing is asked of the sampler afterwards: a manual snapshot takes nothing.
    EXPECT_FALSE(await(m_sampler->captureNow(m_shotsDir)));
    EXPECT_EQ(log.lines().filter(QStringLiteral("[ScreenSampler]")), linesAtTheEnd);

    // The recording's stop still collects what was sampled.
    const QList<MeetingScreenshot> shots = m_sampler->stop();
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(shots.first().imageFileURL.toLocalFile()));
    EXPECT_TRUE(m_sampler->stop().isEmpty());
}

TEST_F(ScreenSamplerPortalTest, NewStartClosesTheEarlierStream)
{
    const CaptureFilter first = openFilter();
    ASSERT_TRUE(first.portalStream);
    m_sampler->start(first, m_shotsDir, m_clock);
    const CaptureFilter second = openFilter();
    ASSERT_TRUE(second.portalStream);
    m_sampler->start(second, m_shotsDir, m_clock);
    EXPECT_TRUE(first.portalStream->hasEnded());
    EXPECT_FALSE(second.portalStream->hasEnded());
    // The earlier stream's end (queued) does not end the new sampling.
    ASSERT_TRUE(waitUntil([&] { return m_sampler->capturedScreenshotCount() == 1; }, kLimitMs));
    EXPECT_TRUE(m_sampler->isCapturing());
    m_sampler->stop();
}

} // namespace
