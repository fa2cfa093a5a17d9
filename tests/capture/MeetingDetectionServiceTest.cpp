// Meeting detection against real windows: a private X server with openbox, test windows with
// the titles and classes of the meeting clients, and a private session bus whose notification
// service records what it is asked.
#include "MeetingDetectionService.h"

#include "AppEnvironment.h"
#include "MeetingDetectionFixture.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using namespace corvinta;

using corvinta::test::waitUntil;
using namespace std::chrono_literals;

namespace {

class MeetingDetectionTest : public test::MeetingDetectionFixture
{
protected:
    // On the X server's windows alone.
    MeetingDetectionService& detection(std::chrono::milliseconds pollInterval = 1h,
                                       std::chrono::milliseconds notificationDelay = 0ms)
    {
        return detectionOn(*m_x11Windows, pollInterval, notificationDelay);
    }
};

TEST_F(MeetingDetectionTest, AnnouncesAZoomMeetingOnceWithItsActions)
{
    ASSERT_TRUE(corvinta::runsAsInstalledApplication());
    corvinta::test::LogCapture log;
    MeetingDetectionService& service = detection();
    QSignalSpy detected(&service, &MeetingDetectionService::detectedMeetingAppChanged);
    service.startMonitoring();
    EXPECT_TRUE(log.contains(QStringLiteral("[MeetingDetectionService] Monitoring started")));
    const xcb_window_t zoom = open(QStringLiteral("ZOOM meeting"), QStringLiteral("zoom"));

    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.detectedMeetingApp(), QStringLiteral("Zoom"));
    EXPECT_EQ(service.notifiedFingerprint(), QStringLiteral("zoom:Zoom:zoom meeting"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[MeetingDetectionService] Detected: Zoom [zoom:Zoom:zoom meeting]")));
    ASSERT_TRUE(waitUntil([&] { return announcements() == 1; }));
    const auto n = m_server->notifications().last();
    EXPECT_EQ(n.body, QStringLiteral("Zoom is open, tap to start recording."));
    EXPECT_EQ(n.actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("RECORD_NOW"),
                                      QStringLiteral("Record Now"), QStringLiteral("DISMISS_MIC"),
                                      QStringLiteral("Dismiss")}));

    // Further scans, and a title whose leading count changes, announce nothing more.
    service.pollAllAppsForMeeting();
    s_x11->setTitle(zoom, QStringLiteral("(3) Zoom Meeting"));
    service.pollAllAppsForMeeting();
    s_x11->setTitle(zoom, QStringLiteral("(4) Zoom Meeting"));
    service.pollAllAppsForMeeting();
    settle();
    EXPECT_EQ(announcements(), 1);

    // Dismissing clears the name but does not re-arm.
    service.dismissDetection();
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty());
    service.pollAllAppsForMeeting();
    settle();
    EXPECT_EQ(announcements(), 1);
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty());
    EXPECT_EQ(detected.count(), 2);

    // The detected category carries its actions; choosing one comes back to the application.
    QSignalSpy actions(m_center.get(), &NotificationCenter::actionInvoked);
    m_server->invokeAction(n.id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(waitUntil([&] { return actions.count() == 1; }));
    EXPECT_EQ(actions.first().at(0).toString(), MeetingDetectionService::meetingDetectedIdentifier());
}

// Another program's window title reaches the log escaped and cut: a title holding a line break
// and a fake log line, padded to 16 KB, gives one line of about 200 characters.
TEST_F(MeetingDetectionTest, AWindowTitleCannotWriteLogLines)
{
    corvinta::test::LogCapture log;
    MeetingDetectionService& service = detection();
    service.startMonitoring();
    const QString fake = QStringLiteral("[AppState] Deleted every meeting");
    open(QStringLiteral("Zoom Meeting\n") + fake + QStringLiteral("\r\x1b[2J") + QString(16 * 1024, u'x'),
         QStringLiteral("zoom"));
    service.pollAllAppsForMeeting();
    ASSERT_EQ(service.detectedMeetingApp(), QStringLiteral("Zoom"));
    const QString prefix = QStringLiteral("[MeetingDetectionService] Detected: Zoom [");
    QStringList detected;
    for (const QString& line : log.lines())
        if (line.startsWith(prefix))
            detected << line;
    ASSERT_EQ(detected.size(), 1);
    const QString line = detected.first();
    EXPECT_FALSE(line.contains(u'\n'));
    EXPECT_FALSE(line.contains(u'\r'));
    EXPECT_FALSE(line.contains(QChar(0x1b)));
    EXPECT_TRUE(line.contains(QStringLiteral("\\n[appstate] deleted every meeting\\r\\u001b[2j")));
    EXPECT_LE(line.size(), prefix.size() + 210); // 200 characters, their escapes, the ellipsis, "]"
    EXPECT_TRUE(line.endsWith(QStringLiteral("\u2026]")));
}

struct WindowCase
{
    const char* name;
    QString title;
    QString className;
    QString expected; // empty: no meeting
};

class MeetingWindowTest : public MeetingDetectionTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(MeetingWindowTest, RecognisesMeetingsFromTheWindowList)
{
    const WindowCase& c = GetParam();
    MeetingDetectionService& service = detection();
    open(QStringLiteral("Notes"), QStringLiteral("Google-chrome"), 1); // an unrelated listed window
    open(c.title, c.className, 2);
    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.detectedMeetingApp(), c.expected);
    EXPECT_EQ(service.noMeetingMisses(), c.expected.isEmpty() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MeetingWindowTest,
    ::testing::Values(
        WindowCase{"zoom", QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"), QStringLiteral("Zoom")},
        WindowCase{"zoomHome", QStringLiteral("Zoom Workplace"), QStringLiteral("zoom"), QString()},
        WindowCase{"zoomOtherWindow", QStringLiteral("Breakout Room 2"), QStringLiteral("zoom"),
                   QStringLiteral("Zoom")},
        WindowCase{"teamsIdle", QStringLiteral("Chat | Microsoft Teams"),
                   QStringLiteral("Microsoft Teams - Preview"), QString()},
        WindowCase{"teamsMeeting", QStringLiteral("Weekly sync | Microsoft Teams"),
                   QStringLiteral("Microsoft Teams - Preview"), QStringLiteral("Microsoft Teams")},
        WindowCase{"teamsInBrowser", QStringLiteral("Standup | Microsoft Teams - Microsoft Edge"),
                   QStringLiteral("Microsoft-edge"), QStringLiteral("Microsoft Teams")},
        WindowCase{"meetWithDash", QStringLiteral("Meet \u2013 abc-defg-hij - Google Chrome"),
                   QStringLiteral("Google-chrome"), QStringLiteral("Google Meet")},
        WindowCase{"meetWithoutDash", QStringLiteral("Meet abc-defg-hij - Mozilla Firefox"),
                   QStringLiteral("firefox"), QString()},
        WindowCase{"webex", QStringLiteral("Webex Meeting"), QStringLiteral("CiscoCollabHost"),
                   QStringLiteral("Cisco Webex")},
        WindowCase{"webexIdle", QStringLiteral("Webex"), QStringLiteral("CiscoCollabHost"), QString()},
        WindowCase{"slackHuddle", QStringLiteral("(3) Huddle: #design - Acme - Slack"),
                   QStringLiteral("Slack"), QStringLiteral("Slack")},
        WindowCase{"faceTimeIdle", QStringLiteral("FaceTime"), QStringLiteral("Brave-browser"), QString()},
        WindowCase{"faceTimeCall", QStringLiteral("FaceTime \u2013 Ana"), QStringLiteral("Brave-browser"),
                   QStringLiteral("FaceTime")},
        WindowCase{"unlistedApplication", QStringLiteral("Meet \u2013 abc-defg-hij - Midori"),
                   QStringLiteral("Midori"), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingDetectionTest, ReArmsAfterSixScansWithoutAMeeting)
{
    corvinta::test::LogCapture log;
    MeetingDetectionService& service = detection();
    xcb_window_t huddle = open(QStringLiteral("Huddle in #design"), QStringLiteral("Slack"));
    service.pollAllAppsForMeeting();
    ASSERT_TRUE(waitUntil([&] { return announcements() == 1; }));

    // Closed for five scans: still announced.
    close(huddle);
    for (int i = 0; i < 5; ++i)
        service.pollAllAppsForMeeting();
    EXPECT_EQ(service.noMeetingMisses(), 5);
    EXPECT_FALSE(service.notifiedFingerprint().isEmpty());
    huddle = open(QStringLiteral("Huddle in #design"), QStringLiteral("Slack"));
    service.pollAllAppsForMeeting();
    settle();
    EXPECT_EQ(announcements(), 1);
    EXPECT_EQ(service.noMeetingMisses(), 0);

    // Closed for six scans: forgotten, and announced again when it comes back.
    close(huddle);
    for (int i = 0; i < 6; ++i)
        service.pollAllAppsForMeeting();
    EXPECT_TRUE(service.notifiedFingerprint().isEmpty());
    EXPECT_EQ(log.lines().count(QStringLiteral(
                  "[MeetingDetectionService] All meeting windows closed — notifications re-armed")),
              1);
    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.noMeetingMisses(), 7); // counts on until a meeting is seen
    open(QStringLiteral("Huddle in #design"), QStringLiteral("Slack"));
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(waitUntil([&] { return announcements() == 2; }));
}

TEST_F(MeetingDetectionTest, ReportsTheEndOfAMeetingAfterTwoMissesDuringARecording)
{
    MeetingDetectionService& service = detection();
    start(service);
    xcb_window_t meeting = open(QStringLiteral("Webex Meeting"), QStringLiteral("CiscoCollabHost"));
    service.pollAllAppsForMeeting();
    service.setIsRecording(true);

    close(meeting);
    service.pollAllAppsForMeeting();
    settle();
    EXPECT_EQ(endings(), 0);
    EXPECT_EQ(service.consecutiveMisses(), 1);
    corvinta::test::LogCapture log;
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(log.contains(QStringLiteral("[MeetingDetectionService] Meeting ended: Cisco Webex")));
    ASSERT_TRUE(waitUntil([&] { return endings() == 1; }));
    const auto ended = last(endedTitle());
    EXPECT_EQ(ended.body,
              QStringLiteral("Cisco Webex appears to have closed. Would you like to stop recording?"));
    EXPECT_EQ(ended.actions,
              (QStringList{QStringLiteral("default"), QString(), QStringLiteral("STOP_RECORDING"),
                           QStringLiteral("Stop Recording"), QStringLiteral("KEEP_RECORDING"),
                           QStringLiteral("Keep Recording")}));
    service.pollAllAppsForMeeting();
    service.pollAllAppsForMeeting();
    settle();
    EXPECT_EQ(endings(), 1);

    // Back and gone again: reported once more; nothing is announced during the recording.
    meeting = open(QStringLiteral("Webex Meeting"), QStringLiteral("CiscoCollabHost"));
    service.pollAllAppsForMeeting();
    EXPECT_FALSE(service.meetingEndedFired());
    close(meeting);
    service.pollAllAppsForMeeting();
    service.pollAllAppsForMeeting();
    ASSERT_TRUE(waitUntil([&] { return endings() == 2; }));
    EXPECT_EQ(announcements(), 1);

    // The recording stops: the shown meeting-ended notification is withdrawn.
    ASSERT_TRUE(waitUntil([&] {
        return m_center->deliveredIdentifiers().contains(MeetingDetectionService::meetingEndedIdentifier());
    }));
    service.setIsRecording(false);
    service.resetEndDetection();
    const uint endedId = last(endedTitle()).id;
    EXPECT_TRUE(waitUntil([&] { return m_server->closed().contains(endedId); }));
    EXPECT_TRUE(service.activeMeetingApp().isEmpty());

    // Without a recording, misses report no end.
    for (int i = 0; i < 3; ++i)
        service.pollAllAppsForMeeting();
    settle();
    EXPECT_EQ(endings(), 2);
}

TEST_F(MeetingDetectionTest, AMeetingFirstSeenDuringARecordingIsAnnouncedAfterIt)
{
    MeetingDetectionService& service = detection();
    service.setIsRecording(true);
    open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(service.notifiedFingerprint().isEmpty());
    EXPECT_EQ(service.activeMeetingApp(), QStringLiteral("Zoom")); // arms end detection
    service.setIsRecording(false);
    service.pollAllAppsForMeeting();
    EXPECT_TRUE(waitUntil([&] { return announcements() == 1; }));
}

TEST_F(MeetingDetectionTest, NewAndActivatedWindowsAreLookedAtBetweenPolls)
{
    MeetingDetectionService& service = detection(); // the poll never comes in this test
    start(service);
    EXPECT_EQ(service.noMeetingMisses(), 1);

    open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"), 10);
    ASSERT_TRUE(waitUntil([&] { return service.detectedMeetingApp() == QStringLiteral("Zoom"); }));
    EXPECT_EQ(service.noMeetingMisses(), 1); // events leave the counters alone
    service.dismissDetection();

    // A title that changes into a huddle is seen when its window is activated.
    // The service hears of window events before the spies made after it, so once a spy has one,
    // the service has looked at it; and the source tells of events in the order the server
    // made them.
    QSignalSpy added(m_x11Windows.get(), &WindowSource::clientAdded);
    QSignalSpy activated(m_x11Windows.get(), &WindowSource::activeWindowChanged);
    const auto heard = [](const QSignalSpy& spy, xcb_window_t window) {
        return waitUntil([&] {
            return std::any_of(spy.cbegin(), spy.cend(), [&](const QList<QVariant>& args) {
                return args.at(0).value<WindowId>() == window;
            });
        });
    };
    const xcb_window_t slack = open(QStringLiteral("general - Acme - Slack"), QStringLiteral("Slack"), 11);
    const xcb_window_t terminal = open(QStringLiteral("~"), QStringLiteral("XTerm"), 12);
    s_x11->activate(terminal);
    ASSERT_TRUE(heard(activated, terminal));
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty());
    s_x11->setTitle(slack, QStringLiteral("Huddle: #general - Acme - Slack"));
    // A window opened after the title change: by the time the service has heard of it, it has
    // heard of anything the title change set off.
    const xcb_window_t later = open(QStringLiteral("~/src"), QStringLiteral("XTerm"), 13);
    ASSERT_TRUE(heard(added, later));
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty()); // a title change alone waits for the poll
    s_x11->activate(slack);
    ASSERT_TRUE(s_x11->waitForActive(slack));
    EXPECT_TRUE(waitUntil([&] { return service.detectedMeetingApp() == QStringLiteral("Slack"); }));
}

TEST_F(MeetingDetectionTest, PollsOnItsTimer)
{
    MeetingDetectionService& service = detection(30ms);
    const xcb_window_t browser = open(QStringLiteral("Library - Mozilla Firefox"), QStringLiteral("firefox"));
    service.startMonitoring();
    EXPECT_TRUE(waitUntil([&] { return service.noMeetingMisses() >= 2; }));
    // A poll finds the new title (and is the only one to reset the misses).
    s_x11->setTitle(browser, QStringLiteral("Loom - Recording - Mozilla Firefox"));
    EXPECT_TRUE(waitUntil([&] {
        return service.detectedMeetingApp() == QStringLiteral("Loom") && service.noMeetingMisses() == 0;
    }));
}

TEST_F(MeetingDetectionTest, PostsNothingWithoutANotificationService)
{
    corvinta::test::LogCapture log;
    m_server->unregister();
    ASSERT_FALSE(corvinta::runsAsInstalledApplication());
    ASSERT_TRUE(waitUntil(
        [&] { return m_center->serviceState() == NotificationCenter::ServiceState::absent; }, kLimitMs));
    MeetingDetectionService& service = detection();
    service.startMonitoring();
    open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    service.pollAllAppsForMeeting();
    EXPECT_EQ(service.detectedMeetingApp(), QStringLiteral("Zoom")); // recognition works as usual
    EXPECT_FALSE(service.notifiedFingerprint().isEmpty());
    // Nothing was handed to the center, so nothing failed on the way to the absent service.
    EXPECT_TRUE(m_center->pendingIdentifiers().isEmpty());
    settle();
    EXPECT_TRUE(m_center->deliveredIdentifiers().isEmpty());
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("[MeetingDetectionService] Notification error")));
}

// A notification service that starts after monitoring began (as many desktops start theirs
// beside the session's applications) gets the meeting's "Record Now" button too.
TEST_F(MeetingDetectionTest, AServiceThatComesLaterGetsTheActions)
{
    m_server->unregister();
    ASSERT_TRUE(waitUntil(
        [&] { return m_center->serviceState() == NotificationCenter::ServiceState::absent; }, kLimitMs));
    MeetingDetectionService& service = detection();
    start(service);
    m_server = std::make_unique<FakeNotificationServer>(s_bus->address());
    ASSERT_TRUE(m_server->ok());
    ASSERT_TRUE(waitUntil(
        [&] { return m_center->serviceState() == NotificationCenter::ServiceState::present; }, kLimitMs));
    open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    service.pollAllAppsForMeeting();
    ASSERT_TRUE(waitUntil([&] { return announcements() == 1; }, kLimitMs));
    EXPECT_TRUE(m_server->notifications().last().actions.contains(QStringLiteral("RECORD_NOW")))
        << m_server->notifications().last().actions.join(u',').toStdString();
}

TEST_F(MeetingDetectionTest, ANotificationTheServiceRefusesIsLogged)
{
    corvinta::test::LogCapture log;
    MeetingDetectionService& service = detection(1h, 100ms);
    open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    service.pollAllAppsForMeeting(); // posted while the service is there ...
    m_server->unregister();          // ... which is gone when it is shown
    EXPECT_TRUE(waitUntil([&] {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("[MeetingDetectionService] Notification error: ")) &&
                   line.size() > 47;
        });
    }));
    EXPECT_EQ(service.detectedMeetingApp(), QStringLiteral("Zoom"));
}

TEST_F(MeetingDetectionTest, DoesNothingWithoutAccessToWindows)
{
    corvinta::test::LogCapture log;
    X11WindowSource unreachable(QByteArray(":65000"));
    MeetingDetectionService::Timings timings;
    timings.pollInterval = 1h;
    MeetingDetectionService service(&unreachable, m_center.get(), timings);
    open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    for (int i = 0; i < 8; ++i)
        service.pollAllAppsForMeeting();
    EXPECT_EQ(service.noMeetingMisses(), 0); // no scan happened at all
    EXPECT_TRUE(service.detectedMeetingApp().isEmpty());
    EXPECT_TRUE(m_center->pendingIdentifiers().isEmpty());
    settle();
    EXPECT_EQ(m_server->notifications().size(), shown(QStringLiteral("Marker"))); // the marker alone
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
