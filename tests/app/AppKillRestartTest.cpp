// The shipped application through a kill, driven as a user drives it: started on the test
// services (the sound server, a private X server with its window manager, a session bus whose
// notification service is the test's), it announces a meeting window, "Record Now" on that
// notification starts a recording of the computer's sound and the microphone, and once both
// files hold ten seconds of a tone the process is killed with SIGKILL. Started again, it lists
// the meeting, its sound is all there, and it is processed.
#include "AppStateTestSupport.h"
#include "AudioFileReader.h"
#include "AudioTestTools.h"
#include "FakeNotificationServer.h"
#include "Meeting.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/prctl.h>

using namespace corvinta;
using namespace corvinta::test;

namespace {

// A limit for a run that hangs, never a margin: every wait below ends on what the application
// reports or writes.
constexpr int kHangLimitMs = 300000;

// One run of the application, its standard output kept line by line.
class ApplicationRun
{
public:
    explicit ApplicationRun(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The application runs on one processor, the one CTest reserves for this test: its
        // engines then compute on one thread, as the test programs' own do. On the cores of a
        // machine that runs other tests side by side, engine threads that wait for each other at
        // every step of a tiny model spin and starve the rest.
        const int cpu = std::max(0, ::sched_getcpu());
        m_process.setChildProcessModifier([cpu] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        });
        m_process.start(QStringLiteral(CORVINTA_APP_EXECUTABLE), QStringList());
    }
    ~ApplicationRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started() { return m_process.waitForStarted(30000); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& process() { return m_process; }

    // The lines written so far (call from a wait: it reads what has arrived).
    const QStringList& lines()
    {
        while (m_process.canReadLine()) {
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
            // Shown with the test's own output, for the log of a run that fails.
            std::printf("  | %s\n", qPrintable(m_lines.last()));
            std::fflush(stdout);
        }
        return m_lines;
    }
    bool logged(const QString& prefix)
    {
        const QStringList& all = lines();
        return std::any_of(all.cbegin(), all.cend(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }
    std::string shown() { return lines().join(u'\n').toStdString(); }

    // Waits until `condition` holds, failing at once when the application ends meanwhile.
    ::testing::AssertionResult waitFor(const std::function<bool()>& condition, const char* what)
    {
        const bool reached = waitUntil(
            [&] {
                lines();
                return condition() || !running();
            },
            kHangLimitMs);
        if (reached && condition())
            return ::testing::AssertionSuccess();
        const bool hung = running();
        return ::testing::AssertionFailure()
               << (hung ? "the application hung before " : "the application ended before ") << what << ":\n"
               << shown() << (hung ? stacks() : std::string());
    }

private:
    // Every thread's stack of the running application, through gdb when it is there: a hang
    // that comes once in hundreds of runs can then be read from the run's log.
    std::string stacks() const
    {
        const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
        if (gdb.isEmpty())
            return {};
        QProcess trace;
        trace.setProcessChannelMode(QProcess::MergedChannels);
        trace.start(gdb,
                    {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                     QString::number(pid()), QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
        // A limit for a debugger that hangs, not a margin.
        if (!trace.waitForFinished(120000))
            trace.kill();
        return "\nThe application's threads:\n" + trace.readAll().toStdString();
    }

    QProcess m_process;
    QStringList m_lines;
};

// The seconds of sound a working file holds so far, as a reader of the file finds them.
double secondsOnDisk(const QString& path)
{
    const auto reader = AudioFileReader::open(path);
    return reader ? reader->countRemainingSeconds() : 0.0;
}

QList<Meeting> meetingsOnDisk(const QString& dataFolder)
{
    QList<Meeting> meetings;
    const QDir dir(dataFolder + QStringLiteral("/meetings"));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
        if (const auto meeting = RecordJson::readMeetingFile(dir.filePath(name)))
            meetings << *meeting;
    return meetings;
}

} // namespace

TEST(ApplicationKillTest, ARecordingKilledMidwayIsListedAndProcessedAtTheNextStart)
{
    ASSERT_TRUE(sharedSoundServerRuns());
    // The application's session bus, with the test as its notification service: the
    // application then runs as an installed one, and the test can choose "Record Now".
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
    double recorded = 0;
    {
        ApplicationRun first(environment);
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(first.waitFor(
            [&] {
                const QList<WindowInfo> listed = windows.clientWindows();
                return std::any_of(listed.cbegin(), listed.cend(),
                                   [&](const WindowInfo& w) { return w.pid == first.pid(); });
            },
            "its window was shown"));
        ASSERT_TRUE(first.waitFor(
            [&] { return first.logged(QStringLiteral("[MeetingDetectionService] Monitoring started")); },
            "it watched for meetings"));
        // A call window in front of it, named as a meeting once it is in front: a notification
        // due while the application is in front is held back. Should the application still
        // count as in front when the notification is due (the window manager's focus and the
        // application's own view of it are not in step), the call window is brought forward
        // again and gets the title of another meeting, which is announced anew.
        const xcb_window_t call = x11.createWindow({.title = QStringLiteral("Zoom"),
                                                    .instanceName = QStringLiteral("zoom"),
                                                    .className = QStringLiteral("zoom")});
        ASSERT_TRUE(x11.waitForClient(call));
        const auto announcement = [&]() -> std::optional<FakeNotificationServer::Notification> {
            for (const FakeNotificationServer::Notification& n : notifications.notifications())
                if (n.actions.contains(QStringLiteral("RECORD_NOW")))
                    return n;
            return std::nullopt;
        };
        const auto heldBack = [&] {
            const QStringList& all = first.lines();
            return std::count_if(all.cbegin(), all.cend(), [](const QString& line) {
                return line.startsWith(
                    QStringLiteral("[App] Notification held back, the application is in front: "
                                   "corvinta.meeting-detected"));
            });
        };
        for (int attempt = 1; !announcement(); ++attempt) {
            ASSERT_LE(attempt, 10) << "every announcement was held back:\n" << first.shown();
            x11.activate(call);
            ASSERT_TRUE(x11.waitForActive(call));
            const auto before = heldBack();
            x11.setTitle(call, attempt == 1 ? QStringLiteral("Zoom Meeting")
                                            : QStringLiteral("Zoom Meeting ") + QString::number(attempt));
            ASSERT_TRUE(first.waitFor([&] { return announcement() || heldBack() > before; },
                                      "it announced the meeting"));
        }
        const std::optional<FakeNotificationServer::Notification> announced = announcement();

        Playback system(tone, QStringLiteral("spk"));
        Playback microphone(tone, QStringLiteral("micfeed"));
        notifications.invokeAction(announced->id, QStringLiteral("RECORD_NOW"));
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
    EXPECT_TRUE(meeting.title.endsWith(QStringLiteral(" (interrupted)"))) << meeting.title.toStdString();
    ASSERT_TRUE(meeting.audioFileURL);
    EXPECT_FALSE(meeting.microphoneAudioFileURL) << "the microphone is mixed in";
    const QString audio = meeting.audioFileURL->toLocalFile();
    const QString stamp = recordingfiles::timeStampOf(QFileInfo(audio).fileName());
    EXPECT_EQ(QFileInfo(audio).fileName(), recordingfiles::finalFileName(stamp, true));
    const auto decoded = decodeAudioFile(audio);
    ASSERT_TRUE(decoded) << audio.toStdString();
    EXPECT_GE(decoded->seconds(), recorded - 1.0);
    EXPECT_GE(meeting.duration, recorded - 1.0);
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
