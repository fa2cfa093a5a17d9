// Meeting detection on Wayland desktops, against real compositors: a private headless sway,
// which lists its windows to other applications, and a private headless weston, which keeps
// them to itself as GNOME and KDE Plasma do. Notifications go to a private session bus whose
// notification service records what it is asked.
#include "AppEnvironment.h"
#include "MeetingDetectionFixture.h"
#include "MeetingDetectionService.h"
#include "MergedWindowSource.h"
#include "WaylandTestSession.h"
#include "WaylandToplevelSource.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;
using corvinta::test::waitUntil;
using namespace std::chrono_literals;

namespace {

class MeetingDetectionWaylandTest : public test::MeetingDetectionFixture
{
protected:
    // On the windows of the X server and of the compositor, as the application reads them.
    MeetingDetectionService& detection(const WaylandTestSession& compositor)
    {
        m_waylandWindows = std::make_unique<WaylandToplevelSource>(compositor.socketPath());
        m_windows = std::make_unique<MergedWindowSource>(
            QList<WindowSource*>{m_x11Windows.get(), m_waylandWindows.get()});
        return detectionOn(*m_windows);
    }

    std::unique_ptr<WaylandToplevelSource> m_waylandWindows;
    std::unique_ptr<MergedWindowSource> m_windows;
};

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
    open(QStringLiteral("Zoom Workplace"), QStringLiteral("zoom"));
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
    open(QStringLiteral("Weekly sync | Microsoft Teams"), QStringLiteral("teams-for-linux"));
    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.detectedMeetingApp(), QStringLiteral("Microsoft Teams"));
    EXPECT_FALSE(service.windowTitlesVisible());
}

} // namespace
