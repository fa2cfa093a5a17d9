// The shipped application and a notification service that starts after it, as on desktops that
// start theirs beside the session's applications: once the service is there, a meeting's
// announcement carries "Record Now" and choosing it starts the recording; once the service
// has gone again, the application announces nothing, as when none was there at its start.
#include "AppStateTestSupport.h"
#include "ApplicationRun.h"
#include "FakeNotificationServer.h"
#include "MeetingAnnouncement.h"
#include "PrivateSessionBus.h"
#include "SharedSoundServer.h"
#include "TestSupport.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

using namespace corvinta;
using namespace corvinta::test;

TEST(ApplicationNotificationTest, AServiceThatStartsLaterGetsWorkingButtons)
{
    ASSERT_TRUE(sharedSoundServerRuns());
    PrivateSessionBus& bus = PrivateSessionBus::shared();
    ASSERT_TRUE(bus.ok());
    X11TestSession x11;
    ASSERT_TRUE(x11.ok()) << x11.error().toStdString();
    X11WindowSource windows(x11.displayName());
    placeTinyModels();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x11.displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    // Started while the bus has no notification service.
    ApplicationRun app(environment);
    ASSERT_TRUE(app.waitUntilRunning(windows));

    std::optional<FakeNotificationServer> notifications(std::in_place, bus.address());
    ASSERT_TRUE(notifications->ok());
    ASSERT_TRUE(app.waitFor(
        [&] {
            return app.logged(
                QStringLiteral("[MeetingDetectionService] A notification service is there: meetings are announced"));
        },
        "it saw the notification service"));
    FakeNotificationServer::Notification announcement;
    ASSERT_TRUE(announceMeeting(app, x11, *notifications, &announcement));
    notifications->invokeAction(announcement.id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(app.waitFor([&] { return app.logged(QStringLiteral("[App] Notification action: RECORD_NOW")); },
                            "it carried out \"Record Now\""));
    ASSERT_TRUE(app.waitFor([&] { return app.logged(QStringLiteral("[AudioRecordingService] Mic engine started")); },
                            "the recording started"));

    // The service goes: the application follows, as when none was there at its start.
    notifications.reset();
    ASSERT_TRUE(app.waitFor(
        [&] {
            return app.logged(
                QStringLiteral("[MeetingDetectionService] No notification service: meetings are not announced"));
        },
        "it saw the notification service go"));

    app.process().terminate();
    ASSERT_TRUE(app.process().waitForFinished(kHangLimitMs)) << app.shown();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.shown();
}
