#pragma once
// What the meeting-detection tests share: a private X server with openbox for the test
// program, a private session bus whose notification service records what it is asked, a
// notification center on that bus, the X server's window source, and the X11 windows a test
// opens (closed again after each test).
//
//   class MyDetectionTest : public corvinta::test::MeetingDetectionFixture {};
//   MeetingDetectionService& service = detectionOn(*m_x11Windows);
//   start(service);  open(QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
#include "FakeNotificationServer.h"
#include "MeetingDetectionService.h"
#include "NotificationCenter.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QDBusConnection>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace corvinta::test {

class MeetingDetectionFixture : public ::testing::Test
{
protected:
    // Limits for a machine far busier than its cores, never margins a test waits out.
    static constexpr int kLimitMs = 30000;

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

    // The service on `windows` (which outlives it until TearDown()); it scans only when the
    // test says so, or on a window event, unless a poll interval is given.
    MeetingDetectionService&
    detectionOn(WindowSource& windows, std::chrono::milliseconds pollInterval = std::chrono::hours(1),
                std::chrono::milliseconds notificationDelay = std::chrono::milliseconds(0))
    {
        MeetingDetectionService::Timings timings;
        timings.pollInterval = pollInterval;
        timings.notificationDelay = notificationDelay;
        m_detection = std::make_unique<MeetingDetectionService>(&windows, m_center.get(), timings);
        return *m_detection;
    }

    // Starts monitoring (categories, triggers) while no meeting window is open, and waits for
    // its queued first scan, which finds nothing.
    void start(MeetingDetectionService& service)
    {
        const int misses = service.noMeetingMisses();
        service.startMonitoring();
        ASSERT_TRUE(waitUntil([&] { return service.noMeetingMisses() == misses + 1; }, kLimitMs));
    }

    // An X11 client window, listed by the window manager when this returns.
    xcb_window_t open(const QString& title, const QString& className, quint32 pid = 4242)
    {
        const xcb_window_t window = s_x11->createWindow(
            {.title = title, .instanceName = className.toLower(), .className = className, .pid = pid});
        m_made.append(window);
        EXPECT_TRUE(s_x11->waitForClient(window));
        return window;
    }

    void close(xcb_window_t window)
    {
        s_x11->destroyWindow(window);
        m_made.removeAll(window);
        EXPECT_TRUE(s_x11->waitForClient(window, false));
    }

    // Notifications the service has been asked to show with this title.
    int shown(const QString& title) const
    {
        int count = 0;
        for (const auto& n : m_server->notifications())
            count += n.summary == title;
        return count;
    }
    int announcements() const { return shown(detectedTitle()); }
    int endings() const { return shown(endedTitle()); }

    // Returns once every notification posted so far has reached the service (or failed to):
    // a marker posted after them through the same center, due after them, is answered only
    // after they arrived, since the calls reach the service in the order they are made. The
    // marker is closed again, so the center holds only what the service under test posted.
    void settle()
    {
        NotificationRequest marker;
        marker.identifier = QStringLiteral("corvinta.test-marker");
        marker.title = QStringLiteral("Marker");
        marker.delayMs = 10; // after every notification of the service, which come with no delay
        std::optional<QString> answer;
        m_center->add(marker, [&answer](const QString& error) { answer = error; });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, kLimitMs));
        if (!answer->isEmpty())
            return; // no service on the bus: nothing reached it
        m_center->removeDelivered({marker.identifier});
        const uint id = last(marker.title).id;
        ASSERT_TRUE(waitUntil([&] { return m_server->closed().contains(id); }, kLimitMs));
    }
    // The last notification shown with this title.
    FakeNotificationServer::Notification last(const QString& title) const
    {
        const auto all = m_server->notifications();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->summary == title)
                return *it;
        return {};
    }
    static QString detectedTitle() { return QStringLiteral("Do you want to record this meeting?"); }
    static QString endedTitle() { return QStringLiteral("Has your meeting ended?"); }

    inline static PrivateSessionBus* s_bus = nullptr;
    inline static X11TestSession* s_x11 = nullptr;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<X11WindowSource> m_x11Windows;
    std::unique_ptr<MeetingDetectionService> m_detection;
    QList<xcb_window_t> m_made;
};

} // namespace corvinta::test
