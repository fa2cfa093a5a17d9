// The shipped application through a kill, driven as a user drives it: started on the test
// services (the sound server, a private X server with its window manager, a session bus whose
// notification service is the test's), it announces a meeting window, "Record Now" on that
// notification starts a recording of the computer's sound and the microphone, and once both
// files hold ten seconds of a tone the process is killed with SIGKILL. Started again, it lists
// the meeting, its sound is all there, and it is processed. The test's service chooses "Record
// Now" inside its Notify, so the action reaches the application ahead of the answer that names
// the notification: the order in which a quick user's click can arrive.
#include "AppStateTestSupport.h"
#include "ApplicationRun.h"
#include "AudioFileReader.h"
#include "AudioTestTools.h"
#include "FakeNotificationServer.h"
#include "Meeting.h"
#include "MeetingAnnouncement.h"
#include "PrivateSessionBus.h"
#include "RecordJson.h"
#include "RecordingFiles.h"
#include "SharedSoundServer.h"
#include "TestSupport.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace corvinta;
using namespace corvinta::test;

namespace {

// The seconds of sound a working file holds so far, as a reader of the file finds them.
double secondsOnDisk(const QString& path)
{
    const auto reader = AudioFileReader::open(path);
    return reader ? reader->countRemainingSeconds() : 0.0;
}

} // namespace

TEST(ApplicationKillTest, ARecordingKilledMidwayIsListedAndProcessedAtTheNextStart)
{
    ASSERT_TRUE(sharedSoundServerRuns());
    // The application's session bus, with the test as its notification service: the
    // application announces meetings there, and the test can choose "Record Now".
    PrivateSessionBus& bus = PrivateSessionBus::shared();
    ASSERT_TRUE(bus.ok());
    FakeNotificationServer notifications(bus.address());
    ASSERT_TRUE(notifications.ok());
    X11TestSession x11;
    ASSERT_TRUE(x11.ok()) << x11.error().toStdString();
    X11WindowSource windows(x11.displayName());

    // The application finds the tiny models where it looks for them (the test's home, which
    // the application shares), so its start-up downloads nothing it needs.
    placeTinyModels();
    const QString data = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Corvinta"));
    const QString recordings = data + QStringLiteral("/recordings");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x11.displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    QTemporaryDir media;
    const QString tone = makeTone(media.path(), QStringLiteral("tone"), 60.0, 440);
    // Another pitch for the microphone: two tones of one pitch can cancel out in the mix.
    const QString voice = makeTone(media.path(), QStringLiteral("voice"), 60.0, 660);
    double recorded = 0;
    {
        // "Record Now" on the meeting's announcement, chosen before the service answers, with
        // the tone playing into both tracks from then on.
        std::optional<Playback> system;
        std::optional<Playback> microphone;
        notifications.setDuringNotify([&](const FakeNotificationServer::Notification& n) {
            if (!n.actions.contains(QStringLiteral("RECORD_NOW")) || system)
                return;
            system.emplace(tone, QStringLiteral("spk"));
            microphone.emplace(voice, QStringLiteral("micfeed"));
            notifications.invokeAction(n.id, QStringLiteral("RECORD_NOW"));
        });
        ApplicationRun first(environment);
        ASSERT_TRUE(first.waitUntilRunning(windows));
        ASSERT_TRUE(announceMeeting(first, x11, notifications));
        ASSERT_TRUE(first.waitFor(
            [&] { return first.logged(QStringLiteral("[App] Notification action: RECORD_NOW")); },
            "it carried out the action chosen ahead of the answer"));
        ASSERT_TRUE(
            first.waitFor([&] { return first.logged(QStringLiteral("[AudioRecordingService] Mic file: ")); },
                          "the recording wrote sound"));
        QString systemFile;
        QString microphoneFile;
        ASSERT_TRUE(first.waitFor(
            [&] {
                for (const QString& name : QDir(recordings).entryList(QDir::Files | QDir::Hidden)) {
                    const QString stamp = recordingfiles::timeStampOf(name);
                    if (!stamp.isEmpty() && name == recordingfiles::systemWorkingFileName(stamp)) {
                        systemFile = recordings + u'/' + name;
                        microphoneFile = recordings + u'/' + recordingfiles::microphoneWorkingFileName(stamp);
                    }
                }
                if (systemFile.isEmpty())
                    return false;
                recorded = std::min(secondsOnDisk(systemFile), secondsOnDisk(microphoneFile));
                return recorded >= 10.0;
            },
            "both tracks held 10 s"));
        first.process().kill(); // SIGKILL: no quit, no stop, no mix
        notifications.setDuringNotify({});
        ASSERT_TRUE(first.process().waitForFinished(30000));
        ASSERT_EQ(first.process().exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(meetingsOnDisk(data).isEmpty()) << "the meeting was written before the kill";
    }

    ApplicationRun second(environment);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitFor(
        [&] { return second.logged(QStringLiteral("[AppState] Recovered an interrupted recording as '")); },
        "it recovered the recording"));
    ASSERT_TRUE(second.waitFor(
        [&] {
            const QList<Meeting> listed = meetingsOnDisk(data);
            return listed.size() == 1 && !listed.first().needsProcessing;
        },
        "the meeting was processed"));
    const Meeting meeting = meetingsOnDisk(data).first();
    // Processed like any recording: notes made from a transcript give the meeting the title the
    // note generator wrote; without notes it keeps the one it was recovered with.
    if (meeting.summary)
        EXPECT_TRUE(second.logged(QStringLiteral("[SummarizationService] ✅ title='") + meeting.title + u'\''))
            << meeting.title.toStdString();
    else
        EXPECT_TRUE(meeting.title.endsWith(QStringLiteral(" (interrupted)"))) << meeting.title.toStdString();
    ASSERT_TRUE(meeting.audioFileURL);
    EXPECT_FALSE(meeting.microphoneAudioFileURL) << "the microphone is mixed in";
    const QString audio = meeting.audioFileURL->toLocalFile();
    const QString stamp = recordingfiles::timeStampOf(QFileInfo(audio).fileName());
    EXPECT_EQ(QFileInfo(audio).fileName(), recordingfiles::finalFileName(stamp, true));
    const auto decoded = decodeAudioFile(audio);
    ASSERT_TRUE(decoded) << audio.toStdString();
    // What the files held before the kill stays; only the last partial block of each file, which
    // the kill cut off, may go.
    constexpr double lastPartialBlockSeconds = 0.1;
    EXPECT_GE(decoded->seconds(), recorded - lastPartialBlockSeconds);
    EXPECT_GE(meeting.duration, recorded - lastPartialBlockSeconds);
    EXPECT_GT(peakWindowRms(decoded->samples, decoded->channels, 4800), 0.05)
        << "the tone is in the recording";
    EXPECT_EQ(QDir(recordings).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(audio).fileName()})
        << "the working files went once the mix was saved";

    // An ordinary quit now: nothing is left to finish.
    second.process().terminate();
    ASSERT_TRUE(second.process().waitForFinished(60000)) << second.shown();
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit) << second.shown();
}
