// The shipped application and the "Record Now" of its announcements. A notification service
// that starts after it, as on desktops that start theirs beside the session's applications:
// once the service is there, a meeting's announcement carries "Record Now" and choosing it
// starts the recording; once the service has gone again, the application announces nothing, as
// when none was there at its start. And "Record Now" chosen while a long transcription runs.
#include "AppStateTestSupport.h"
#include "ApplicationRun.h"
#include "AudioFileTools.h"
#include "CafFileWriter.h"
#include "FakeNotificationServer.h"
#include "MeetingAnnouncement.h"
#include "PrivateSessionBus.h"
#include "RecordingFiles.h"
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

namespace {

// The shipped application on the test's bus and an X server of its own.
class ApplicationNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sharedSoundServerRuns());
        ASSERT_TRUE(bus.ok());
        ASSERT_TRUE(x11.ok()) << x11.error().toStdString();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x11.displayName()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }

    PrivateSessionBus& bus = PrivateSessionBus::shared();
    X11TestSession x11;
    X11WindowSource windows{x11.displayName()};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_F(ApplicationNotificationTest, AServiceThatStartsLaterGetsWorkingButtons)
{
    placeTinyModels();

    // Started while the bus has no notification service.
    ApplicationRun app(environment);
    ASSERT_TRUE(app.waitUntilRunning(windows));

    std::optional<FakeNotificationServer> notifications(std::in_place, bus.address());
    ASSERT_TRUE(notifications->ok());
    ASSERT_TRUE(app.waitFor(
        [&] {
            return app.logged(QStringLiteral(
                "[MeetingDetectionService] A notification service is there: meetings are announced"));
        },
        "it saw the notification service"));
    FakeNotificationServer::Notification announcement;
    ASSERT_TRUE(announceMeeting(app, x11, *notifications, &announcement));
    notifications->invokeAction(announcement.id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(
        app.waitFor([&] { return app.logged(QStringLiteral("[App] Notification action: RECORD_NOW")); },
                    "it carried out \"Record Now\""));
    ASSERT_TRUE(
        app.waitFor([&] { return app.logged(QStringLiteral("[AudioRecordingService] Mic engine started")); },
                    "the recording started"));

    // The service goes: the application follows, as when none was there at its start.
    notifications.reset();
    ASSERT_TRUE(app.waitFor(
        [&] {
            return app.logged(QStringLiteral(
                "[MeetingDetectionService] No notification service: meetings are not announced"));
        },
        "it saw the notification service go"));

    app.process().terminate();
    ASSERT_TRUE(app.process().waitForFinished(kHangLimitMs)) << app.shown();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.shown();
}

// The recording of an earlier run, recovered at the start and transcribed for minutes, takes
// the one processor the application runs on (see ApplicationRun): "Record Now" still starts a
// recording at once, beside the transcription, whose engine works apart from the recorder.
TEST_F(ApplicationNotificationTest, RecordNowStartsWhileALongTranscriptionRuns)
{
    placeTinyModels(kTimedSpeechModel);
    const QString data = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Corvinta"));
    ASSERT_TRUE(QDir(data).removeRecursively());
    {
        const QString recordings = data + QStringLiteral("/recordings");
        ASSERT_TRUE(QDir().mkpath(recordings));
        QString error;
        auto writer = CafFileWriter::create(
            recordings + u'/' + recordingfiles::finalFileName(QStringLiteral("2026-12-15T09-05-07Z"), false),
            16000, 1, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        const std::vector<float> tone = sine(16000, 1, 900.0, 440);
        ASSERT_TRUE(writer->write(tone.data(), int64_t(tone.size())));
        ASSERT_TRUE(writer->finish());
    }
    FakeNotificationServer notifications(bus.address());
    ASSERT_TRUE(notifications.ok());

    ApplicationRun app(environment);
    ASSERT_TRUE(app.waitUntilRunning(windows));
    ASSERT_TRUE(
        app.waitFor([&] { return app.logged(QStringLiteral("[TranscriptionService] Time limit for ")); },
                    "it transcribed the recovered recording"));
    FakeNotificationServer::Notification announcement;
    ASSERT_TRUE(announceMeeting(app, x11, notifications, &announcement));
    notifications.invokeAction(announcement.id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(
        app.waitFor([&] { return app.logged(QStringLiteral("[AudioRecordingService] Mic engine started")); },
                    "the recording started"));
    EXPECT_FALSE(app.logged(QStringLiteral("[TranscriptionService] ✅ Produced")))
        << "the transcription ended before the recording started" << app.shown();

    app.process().terminate();
    ASSERT_TRUE(app.process().waitForFinished(kHangLimitMs)) << app.shown();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.shown();
}
