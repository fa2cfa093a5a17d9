// The application state and the permission manager with a desktop portal (the real portal and
// PipeWire, with the tests' own desktop side): screens are captured through the portal, a
// stream the desktop stops ends the sampling while the recording goes on, and the
// screen-capture permission follows the portal's answers.
#include "AppState.h"
#include "AppStateTestSupport.h"
#include "NotificationCenter.h"
#include "PermissionManager.h"
#include "PortalScreenCast.h"
#include "PortalTest.h"
#include "ScreenSamplerService.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SharedSoundServer.h"
#include "X11WindowSource.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::await;
using corvinta::test::showsColour;
using corvinta::test::waitUntil;

namespace {

// Limits for a loaded machine, not margins: the session answers in milliseconds.
constexpr int kLimitMs = 30000;

// Adds to the portal fixture the settings that both groups of tests below start from: the
// registered defaults, then one value set over them.
class WaylandTest : public corvinta::test::PortalTest
{
protected:
    void SetUp() override
    {
        PortalTest::SetUp();
        // A fatal assertion in the base's SetUp() returns only from that function, so this has to
        // look for it. Going on would dereference m_settings after a setup that stopped halfway.
        if (HasFatalFailure())
            return;
        SettingsKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
    }
};

// Runs a whole AppState on the portal. The state is a local of each test body, so it is destroyed
// before TearDown() and before the windows, notifications, settings and portal it holds plain
// pointers to.
class AppStateWaylandTest : public WaylandTest
{
protected:
    void SetUp() override
    {
        // Comes first: when it fails, SetUp() returns here, the portal part is not set up, and
        // GoogleTest skips the test body.
        ASSERT_TRUE(test::sharedSoundServerRuns());
        WaylandTest::SetUp();
    }
    // Jobs still in the global thread pool are waited for here, while the fixture's members exist;
    // these are destroyed only after TearDown().
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    std::unique_ptr<AppState> makeState()
    {
        AppState::Environment env = test::testEnvironment(
            m_settings.get(), m_folder.path() + QStringLiteral("/Corvinta"),
            m_folder.path() + QStringLiteral("/Documents"), &m_windows, &m_notifications);
        // A borrowed pointer: the fixture keeps the portal and must outlive the state.
        env.screenCast = m_portal.get();
        env.screenSamplerTimings.minimumSpacing = std::chrono::milliseconds(0);
        return std::make_unique<AppState>(env);
    }
    // Stops the recording and waits until its files are written (not for the processing).
    static void stopAndWait(AppState& state)
    {
        // The assertion below returns only from this helper, so after a timeout the calling test
        // goes on with its failure recorded.
        state.stopRecordingAndProcess();
        ASSERT_TRUE(waitUntil([&] { return !state.isStopping(); }, 60000));
    }

    X11WindowSource m_windows;
    NotificationCenter m_notifications;
};

// Follows one count through the test: if 3 screenshots were sampled when the stream stopped, the
// log must say 3, the snapshot makes it 4, and the saved meeting must hold 4.
TEST_F(AppStateWaylandTest, StreamStoppedByTheDesktopEndsTheSamplingAndTheRecordingGoesOn)
{
    auto state = makeState();
    ScreenSamplerService* sampler = state->screenSampler();
    // Created before the recording starts, so that the sampler's closing line is caught.
    corvinta::test::LogCapture log;

    // The picker's answer is handed to the desktop's chooser once the recording runs.
    await(state->startRecording(CaptureFilter::forPortal(PortalSource::Monitor)));
    ASSERT_TRUE(state->isRecording());
    ASSERT_TRUE(waitUntil([&] { return sampler->capturedScreenshotCount() >= 1; }, kLimitMs));
    EXPECT_TRUE(sampler->isCapturing());
    EXPECT_EQ(m_session.chooserCalls(), 1);

    m_session.stopStreams();
    ASSERT_TRUE(waitUntil([&] { return !sampler->isCapturing(); }, kLimitMs));
    EXPECT_TRUE(state->isRecording());
    // Read only once capturing has ended; while passes still run 50 ms apart, the number could
    // grow between this line and the comparisons.
    const int sampled = sampler->capturedScreenshotCount();
    EXPECT_TRUE(log.contains(QStringLiteral("[ScreenSampler] Stopped — ") + QString::number(sampled) +
                             QStringLiteral(" screenshot(s) captured")));

    // A snapshot now is of the whole screen, through the portal again, without asking.
    const QColor colour(0x50, 0xb0, 0x90);
    // Painted just before the snapshot, so an image from the earlier sampling can't pass the
    // colour check.
    m_session.paint(colour);
    const int asked = m_session.chooserCalls();
    QSignalSpy snapshots(state.get(), &AppState::snapshotFinished);
    state->captureSnapshot();
    ASSERT_TRUE(waitUntil([&] { return snapshots.count() > 0; }, kLimitMs));
    ASSERT_EQ(sampler->capturedScreenshotCount(), sampled + 1);
    const MeetingScreenshot snapshot = sampler->capturedScreenshots().last();
    EXPECT_TRUE(snapshot.imageFileURL.fileName().startsWith(QStringLiteral("snap_")));
    EXPECT_TRUE(showsColour(QImage(snapshot.imageFileURL.toLocalFile()), colour, 24));
    EXPECT_EQ(m_session.chooserCalls(), asked);
    // The snapshot's stream is closed again.
    EXPECT_TRUE(waitUntil([&] { return m_session.liveStreams() == 0; }, kLimitMs));

    // Taken while the recording still runs, to find its meeting in the list after the stop.
    const QUuid meetingId = *state->pendingMeetingId();
    stopAndWait(*state);
    const auto meeting = std::find_if(state->meetings().cbegin(), state->meetings().cend(),
                                      [&](const Meeting& m) { return m.id == meetingId; });
    ASSERT_NE(meeting, state->meetings().cend());
    EXPECT_EQ(meeting->screenshots.size(), sampled + 1);
}

// A refused chooser costs the screenshots, not the recording.
TEST_F(AppStateWaylandTest, CancelledChooserRecordsWithoutScreenshots)
{
    m_session.setChooserAccepts(false);
    auto state = makeState();
    QSignalSpy capturing(state->screenSampler(), &ScreenSamplerService::isCapturingChanged);
    QSignalSpy access(m_portal.get(), &PortalScreenCast::accessChanged);
    await(state->startRecording(CaptureFilter::forPortal(PortalSource::Monitor)));
    ASSERT_TRUE(state->isRecording());
    // The chooser's answer arrives after the recording has started, so the checks below mean
    // something only once the access has changed.
    ASSERT_TRUE(waitUntil([&] { return access.count() > 0; }, kLimitMs));
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Denied);
    // Counts changes instead of reading the current state, so a capture that began and ended again
    // would fail too.
    EXPECT_EQ(capturing.count(), 0);
    EXPECT_TRUE(state->isRecording());
    stopAndWait(*state);
}

// Tests the permission manager against the portal alone, with no AppState and no sound server.
class PermissionScreenCaptureTest : public WaylandTest
{
protected:
    std::unique_ptr<PermissionManager> makePermissions()
    {
        PermissionManager::Probes probes;
        probes.screenCaptureStatus = [this] {
            return PermissionManager::screenCaptureStatusOf(m_portal->access());
        };
        probes.forgetScreenCaptureGrant = [this] { m_portal->forgetGrant(); };
        probes.quitDelay = std::chrono::milliseconds(0);
        auto permissions = std::make_unique<PermissionManager>(*m_settings, probes);
        // The manager is the receiver, so Qt drops the connection when it is destroyed, and
        // several managers can follow the same portal in turn.
        QObject::connect(m_portal.get(), &PortalScreenCast::accessChanged, permissions.get(),
                         &PermissionManager::refreshScreenCaptureStatus);
        return permissions;
    }
};

// Walks the status from notDetermined to denied, authorized and back to notDetermined.
TEST_F(PermissionScreenCaptureTest, FollowsTheChooserAndTheToken)
{
    using Status = PermissionManager::ScreenCaptureStatus;
    auto permissions = makePermissions();
    EXPECT_EQ(permissions->screenCaptureStatus(), Status::notDetermined);
    QSignalSpy changes(permissions.get(), &PermissionManager::screenCaptureStatusChanged);

    m_session.setChooserAccepts(false);
    EXPECT_TRUE(await(m_portal->open(PortalSource::Monitor)).cancelled);
    EXPECT_EQ(permissions->screenCaptureStatus(), Status::denied);

    m_session.setChooserAccepts(true);
    PortalScreenCast::Opened granted = await(m_portal->open(PortalSource::Monitor));
    ASSERT_TRUE(granted.stream) << granted.error.toStdString();
    granted.stream->close();
    EXPECT_EQ(permissions->screenCaptureStatus(), Status::authorized);
    // One change for the refusal and one for the grant; closing the stream must not add a third.
    EXPECT_EQ(changes.count(), 2);

    // A later start of the application reads the kept token.
    EXPECT_EQ(makePermissions()->screenCaptureStatus(), Status::authorized);

    // Clearing the permissions forgets the token: the next capture asks again.
    permissions->resetPermissionsAndRelaunch();
    EXPECT_EQ(permissions->screenCaptureStatus(), Status::notDetermined);
    EXPECT_FALSE(m_portal->hasRestoreToken());
    // Compared as a difference, since the chooser was already called for the two opens above.
    const int asked = m_session.chooserCalls();
    PortalScreenCast::Opened again = await(m_portal->open(PortalSource::Monitor));
    ASSERT_TRUE(again.stream);
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    again.stream->close();
}

} // namespace
