// Meeting detection on Wayland desktops, against real compositors: a private headless sway,
// which lists its windows to other applications, and a private headless weston, which keeps
// them to itself as GNOME and KDE Plasma do. Notifications go to a private session bus whose
// notification service records what it is asked.
#include "AppEnvironment.h"
#include "FakeNotificationServer.h"
#include "MeetingDetectionService.h"
#include "MergedWindowSource.h"
#include "NotificationCenter.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "WaylandTestSession.h"
#include "WaylandToplevelSource.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;
using corvinta::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Limits for a machine far busier than its cores, never margins a test waits out.
constexpr int kLimitMs = 30000;

const QString kDetectedTitle = QStringLiteral("Do you want to record this meeting?");

class MeetingDetectionWaylandTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_bus = &PrivateSessionBus::shared();
        s_x11 = new X11TestSession();
    }
    static void TearDownTestSuite()
    {
        delete s_x11;
        s_x11 = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_x11->ok()) << s_x11->error().toStdString();
        ASSERT_TRUE(s_bus->ok());
        m_server = std::make_unique<FakeNotificationServer>(s_bus->address());
        ASSERT_TRUE(m_server->ok());
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
        m_x11Windows = std::make_unique<X11WindowSource>(s_x11->displayName());
    }

    void TearDown() override
    {
        m_detection.reset();
        for (xcb_window_t window : m_made) {
            s_x11->destroyWindow(window);
            s_x11->waitForClient(window, false);
        }
    }

    // The windows of the X server and of the compositor, as the application reads them.
    MeetingDetectionService& detection(const WaylandTestSession& compositor)
    {
        m_waylandWindows = std::make_unique<WaylandToplevelSource>(compositor.socketPath());
        m_windows = std::make_unique<MergedWindowSource>(
            QList<WindowSource*>{m_x11Windows.get(), m_waylandWindows.get()});
        MeetingDetectionService::Timings timings;
        timings.pollInterval = 1h; // scans only when the test says so, or on a window event
        timings.notificationDelay = 0ms;
        m_detection = std::make_unique<MeetingDetectionService>(m_windows.get(), m_center.get(), timings);
        return *m_detection;
    }

    void start(MeetingDetectionService& service)
    {
        const int misses = service.noMeetingMisses();
        service.startMonitoring();
        ASSERT_TRUE(waitUntil([&] { return service.noMeetingMisses() == misses + 1; }, kLimitMs));
    }

    int announcements() const
    {
        int count = 0;
        for (const auto& n : m_server->notifications())
            count += n.summary == kDetectedTitle;
        return count;
    }

    static PrivateSessionBus* s_bus;
    static X11TestSession* s_x11;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<X11WindowSource> m_x11Windows;
    std::unique_ptr<WaylandToplevelSource> m_waylandWindows;
    std::unique_ptr<MergedWindowSource> m_windows;
    std::unique_ptr<MeetingDetectionService> m_detection;
    QList<xcb_window_t> m_made;
};
PrivateSessionBus* MeetingDetectionWaylandTest::s_bus = nullptr;
X11TestSession* MeetingDetectionWaylandTest::s_x11 = nullptr;

TEST_F(MeetingDetectionWaylandTest, WaylandWindowTitledLikeAMeetingIsDetectedAndAnnounced)
{
    WaylandTestSession sway(WaylandTestSession::Compositor::Sway);
    ASSERT_TRUE(sway.ok()) << sway.error().toStdString();
    ASSERT_TRUE(corvinta::runsAsInstalledApplication());
    corvinta::test::LogCapture log;
    MeetingDetectionService& service = detection(sway);
    start(service);
    EXPECT_TRUE(service.windowTitlesVisible());
    EXPECT_TRUE(service.detectionStatus().isEmpty());

    // A browser tab with a Meet call, on its own: the window's appearance alone sets off a scan.
    WaylandTestWindow browser(sway.socketPath(),
                              QStringLiteral("Standup - Meet - abc-defg-hij - Google Chrome"),
                              QStringLiteral("google-chrome"));
    ASSERT_TRUE(browser.waitMapped());
    ASSERT_TRUE(
        waitUntil([&] { return service.detectedMeetingApp() == QStringLiteral("Google Meet"); }, kLimitMs));
    EXPECT_EQ(service.notifiedFingerprint(),
              QStringLiteral("google-chrome:Google Meet:standup - meet - abc-defg-hij - google chrome"));
    ASSERT_TRUE(waitUntil([&] { return announcements() == 1; }, kLimitMs));
    EXPECT_EQ(m_server->notifications().last().body,
              QStringLiteral("Google Meet is open, tap to start recording."));
    EXPECT_FALSE(log.contains(
        QStringLiteral("[MeetingDetectionService] Window titles are not visible on this desktop")));

    // While recording, the meeting's window closing counts as its end.
    service.setIsRecording(true);
    browser.close();
    ASSERT_TRUE(waitUntil([&] { return m_windows->clientWindows().isEmpty(); }, kLimitMs));
    service.pollAllAppsForMeeting();
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(service.meetingEndedFired());
    EXPECT_TRUE(log.contains(QStringLiteral("[MeetingDetectionService] Meeting ended: Google Meet")));
}

TEST_F(MeetingDetectionWaylandTest, NativeAndXWaylandWindowsAreScannedTogether)
{
    WaylandTestSession sway(WaylandTestSession::Compositor::Sway);
    ASSERT_TRUE(sway.ok()) << sway.error().toStdString();
    MeetingDetectionService& service = detection(sway);

    // An idle X11 Zoom window and an unlisted Wayland program find nothing.
    const xcb_window_t idle = s_x11->createWindow({.title = QStringLiteral("Zoom Workplace"),
                                                   .instanceName = QStringLiteral("zoom"),
                                                   .className = QStringLiteral("zoom")});
    m_made.append(idle);
    ASSERT_TRUE(s_x11->waitForClient(idle));
    WaylandTestWindow terminal(sway.socketPath(), QStringLiteral("zoom meeting notes"),
                               QStringLiteral("foot"));
    ASSERT_TRUE(terminal.waitMapped());
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty());
    EXPECT_EQ(service.noMeetingMisses(), 1);

    // The Wayland Slack client's huddle is a meeting.
    WaylandTestWindow slack(sway.socketPath(), QStringLiteral("Huddle: #design - Acme - Slack"),
                            QStringLiteral("Slack"));
    ASSERT_TRUE(slack.waitMapped());
    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.detectedMeetingApp(), QStringLiteral("Slack"));
    EXPECT_EQ(service.noMeetingMisses(), 0);
}

TEST_F(MeetingDetectionWaylandTest, DesktopWithoutAWindowListSaysTitlesAreNotVisible)
{
    WaylandTestSession weston(WaylandTestSession::Compositor::Weston);
    ASSERT_TRUE(weston.ok()) << weston.error().toStdString();
    corvinta::test::LogCapture log;
    MeetingDetectionService& service = detection(weston);
    QSignalSpy status(&service, &MeetingDetectionService::detectionStatusChanged);
    start(service);
    EXPECT_FALSE(service.windowTitlesVisible());
    EXPECT_EQ(
        service.detectionStatus(),
        QStringLiteral("Window titles are not visible on this desktop, so meetings are detected only in X11 "
                       "(XWayland) windows. Recording and notes work as usual."));
    EXPECT_EQ(status.size(), 1);

    // Its own windows stay unseen, however they are titled; scans go on and say it once.
    WaylandTestWindow zoom(weston.socketPath(), QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    ASSERT_TRUE(zoom.waitMapped());
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty());
    EXPECT_EQ(service.noMeetingMisses(), 2);
    EXPECT_EQ(log.lines().count(
                  QStringLiteral("[MeetingDetectionService] Window titles are not visible on this desktop")),
              1);
    EXPECT_EQ(status.size(), 1);

    // XWayland's windows are still read.
    const xcb_window_t teams = s_x11->createWindow({.title = QStringLiteral("Weekly sync | Microsoft Teams"),
                                                    .instanceName = QStringLiteral("teams-for-linux"),
                                                    .className = QStringLiteral("teams-for-linux")});
    m_made.append(teams);
    ASSERT_TRUE(s_x11->waitForClient(teams));
    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.detectedMeetingApp(), QStringLiteral("Microsoft Teams"));
    EXPECT_FALSE(service.windowTitlesVisible());
}

} // namespace
