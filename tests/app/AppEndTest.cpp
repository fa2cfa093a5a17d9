// How the application's process ends while work runs: its display goes away (the test's own X
// server is killed, as at a logout) or a quit signal comes, during a recording, an answer of
// the assistant or a long transcription. Each time the process ends without a signal, and the
// next start lists the meeting with its sound.
//
// The process is this program again, running its one disabled case: the application state
// with its delegate, its quit signals and its guard of the display, wired as main() wires them,
// on the test's X server, with the work the test names running until the end comes.
#include "AppDelegates.h"
#include "AppState.h"
#include "AppStateTestSupport.h"
#include "ApplicationRun.h"
#include "AudioFileReader.h"
#include "AudioFileTools.h"
#include "AudioTestTools.h"
#include "CafFileWriter.h"
#include "DisplayLossGuard.h"
#include "FakeNotificationServer.h"
#include "MeetingAnnouncement.h"
#include "ModelManager.h"
#include "NotificationCenter.h"
#include "OrblyAgentService.h"
#include "PrivateSessionBus.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "RecordingFiles.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SharedSoundServer.h"
#include "TranscriptionService.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace corvinta;
using namespace corvinta::test;

namespace {

// What runs when the end comes.
enum class Work { recording, answer, decode };
// What ends the process.
enum class End { displayGoes, quitSignal };

const char* workName(Work work)
{
    switch (work) {
    case Work::recording:
        return "recording";
    case Work::answer:
        return "answer";
    case Work::decode:
        return "decode";
    }
    return "";
}

// The line the child prints once its work runs, for the test to end it then.
const char* runningLine(Work work)
{
    switch (work) {
    case Work::recording:
        return "RECORDING";
    case Work::answer:
        return "ANSWERING";
    case Work::decode:
        return "DECODING";
    }
    return "";
}

const QString kStamp = QStringLiteral("2026-12-15T09-05-07Z");
// A recording long enough that its transcription is still running when the end comes.
constexpr double kLongRecordingSeconds = 900.0;

// A finished CAF file of a 440 Hz tone, as the recorder writes its tracks.
void writeTone(const QString& path, double seconds, int rateHz)
{
    QString error;
    auto writer = CafFileWriter::create(path, rateHz, 1, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    const std::vector<float> samples = sine(rateHz, 1, seconds, 440);
    ASSERT_TRUE(writer->write(samples.data(), int64_t(samples.size())));
    ASSERT_TRUE(writer->finish());
}

// A processed meeting with its sound, for the assistant to answer about.
void writeMeeting(const QString& data, const QUuid& id)
{
    const QString audio =
        data + QStringLiteral("/recordings/") + recordingfiles::finalFileName(kStamp, false);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(audio).absolutePath()));
    writeTone(audio, 5.0, 16000);
    Meeting meeting(id);
    meeting.title = QStringLiteral("Budget review");
    meeting.date = recordingfiles::startTimeOf(kStamp);
    meeting.duration = 5.0;
    meeting.audioFileURL = QUrl::fromLocalFile(audio);
    meeting.needsProcessing = false;
    TranscriptSegment segment;
    segment.text = QStringLiteral("The budget for the next quarter is approved.");
    segment.startTime = 0;
    segment.endTime = 5;
    meeting.transcriptSegments = {segment};
    const auto bytes = RecordJson::encodeMeeting(meeting);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/meetings")));
    ASSERT_TRUE(RecordJson::writeFileAtomically(
        data + QStringLiteral("/meetings/") + uuidText(id) + QStringLiteral(".json"), *bytes));
}

struct EndCase
{
    const char* name;
    Work work;
    End end;
};
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppEndTest : public ::testing::TestWithParam<EndCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sharedSoundServerRuns());
        ASSERT_TRUE(m_x11->ok()) << m_x11->error().toStdString();
    }
    QString data() const { return m_dir.path() + QStringLiteral("/Corvinta"); }

    QTemporaryDir m_dir;
    std::optional<X11TestSession> m_x11{std::in_place};
};

} // namespace

TEST_P(AppEndTest, TheProcessEndsAsAQuitDoesAndTheNextStartListsTheMeeting)
{
    const EndCase& row = GetParam();
    const QUuid answered = QUuid::createUuid();
    if (row.work == Work::answer)
        writeMeeting(data(), answered);
    if (row.work == Work::decode) {
        // A recording whose meeting was never written: the child's start recovers and processes it.
        const QString recordings = data() + QStringLiteral("/recordings");
        ASSERT_TRUE(QDir().mkpath(recordings));
        writeTone(recordings + u'/' + recordingfiles::finalFileName(kStamp, false), kLongRecordingSeconds,
                  16000);
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVINTA_END_TEST_DATA"), data());
    environment.insert(QStringLiteral("CORVINTA_END_TEST_WORK"), QString::fromLatin1(workName(row.work)));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x11->displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=AppEndChild.DISABLED_RunsUntilItsEnd")});
    ASSERT_TRUE(child.waitForStarted());
    const ChildReaper reaper(child);
    QStringList output;
    const auto read = [&] {
        while (child.canReadLine())
            output << QString::fromUtf8(child.readLine()).trimmed();
    };
    const auto shown = [&] { return output.join(u'\n').toStdString(); };
    // Limits for a child that hangs, not margins.
    std::optional<Playback> system;
    std::optional<Playback> microphone;
    if (row.work == Work::recording) {
        const QString tone = makeTone(m_dir.path(), QStringLiteral("tone"), 60.0, 440);
        system.emplace(tone, QStringLiteral("spk"));
        microphone.emplace(tone, QStringLiteral("micfeed"));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            read();
            return output.contains(QString::fromLatin1(runningLine(row.work))) ||
                   child.state() == QProcess::NotRunning;
        },
        600000));
    ASSERT_TRUE(output.contains(QString::fromLatin1(runningLine(row.work)))) << shown();

    if (row.end == End::displayGoes)
        m_x11.reset(); // the X server goes, as at a logout
    else
        ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = waitUntil(
        [&] {
            read();
            return child.state() == QProcess::NotRunning;
        },
        600000);
    read();
    output << QString::fromUtf8(child.readAll()).split(u'\n');
    ASSERT_TRUE(ended) << "the child did not end:\n" << shown();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "it ended by a signal:\n" << shown();
    EXPECT_EQ(child.exitCode(), 0) << shown();
    EXPECT_FALSE(output.contains(QStringLiteral("DONE"))) << "the work was over before the end came:\n"
                                                          << shown();
    if (row.end == End::displayGoes) {
        EXPECT_TRUE(
            output.contains(QStringLiteral("[App] The display went away: Corvinta ends as a quit does")))
            << shown();
    }
    system.reset();
    microphone.reset();

    // The next start lists the meeting with its sound.
    SettingsStore settings(m_dir.path() + QStringLiteral("/settings.ini"));
    SettingsKeys::registerDefaults(settings);
    X11WindowSource windows;
    NotificationCenter notifications;
    AppState next(testEnvironment(&settings, data(), m_dir.path() + QStringLiteral("/Documents"), &windows,
                                  &notifications));
    next.stopEngineJobs(); // its listing is what counts here
    ASSERT_EQ(next.meetings().size(), 1) << shown();
    const Meeting meeting = next.meetings().first();
    if (row.work == Work::answer) {
        EXPECT_EQ(meeting.id, answered);
    }
    ASSERT_TRUE(meeting.audioFileURL);
    const auto reader = AudioFileReader::open(meeting.audioFileURL->toLocalFile());
    ASSERT_TRUE(reader) << meeting.audioFileURL->toString().toStdString();
    const double seconds = reader->countRemainingSeconds();
    switch (row.work) {
    case Work::recording:
        EXPECT_GE(seconds, 1.0) << "the recording's sound is not kept";
        break;
    case Work::answer:
        EXPECT_NEAR(seconds, 5.0, 0.01);
        break;
    case Work::decode:
        EXPECT_NEAR(seconds, kLongRecordingSeconds, 0.01);
        EXPECT_TRUE(meeting.needsProcessing) << "a stopped transcription is not a processed meeting";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppEndTest,
    ::testing::Values(EndCase{"DisplayGoesDuringARecording", Work::recording, End::displayGoes},
                      EndCase{"DisplayGoesDuringAnAnswer", Work::answer, End::displayGoes},
                      EndCase{"QuitSignalDuringALongDecode", Work::decode, End::quitSignal},
                      EndCase{"QuitSignalDuringAnAnswer", Work::answer, End::quitSignal}),
    [](const auto& info) { return std::string(info.param.name); });

// The child: the state, its delegate, its quit signals and its guard of the display, as main()
// wires them, with a window on the display; prints the work's line once it runs and "DONE"
// should the work end before the process does.
TEST(AppEndChild, DISABLED_RunsUntilItsEnd)
{
    const QString data = qEnvironmentVariable("CORVINTA_END_TEST_DATA");
    const QString work = qEnvironmentVariable("CORVINTA_END_TEST_WORK");
    ASSERT_FALSE(data.isEmpty());
    placeTinyModels(kTimedSpeechModel);
    // A text model that does not favour the end of its turn: each generation runs to its limit.
    copyFile(fixturesDir() + QStringLiteral("/qwen3-tiny.gguf"),
             ModelPaths::modelDir(ModelManager::kTextModelId) + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf"));
    SettingsStore settings(data + QStringLiteral("/../settings.ini"));
    SettingsKeys::registerDefaults(settings);
    settings.setValue(QStringLiteral("notif.silenceEnabled"), false);
    X11WindowSource windows;
    NotificationCenter notifications;
    AppDelegate delegate([] { QCoreApplication::quit(); });
    QuitSignals quitSignals([&delegate](int) { delegate.quitSignalReceived(); });
    auto state = std::make_unique<AppState>(
        testEnvironment(&settings, data, data + QStringLiteral("/../Documents"), &windows, &notifications));
    delegate.setAppState(state.get());
    DisplayLossGuard displayLoss([&state] {
        corvinta::logLine(u"App", QStringLiteral("The display went away: Corvinta ends as a quit does"));
        state->endNow();
        std::fflush(nullptr);
        ::_exit(0);
    });
    QWindow window;
    window.resize(200, 100);
    window.show();

    const auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    AppState* s = state.get();
    if (work == u"recording") {
        s->audioService()->setCaptureMode(CaptureMode::systemAudio);
        QTimer* watch = new QTimer(s);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, s, [s, watch, say] {
            const auto p = s->audioService()->captureProgress();
            if (p.system.seconds() >= 1.0 && p.microphone.seconds() >= 1.0) {
                watch->stop();
                say("RECORDING");
            }
        });
        watch->start();
        s->startRecordingFromUi();
    } else if (work == u"answer") {
        OrblyAgentService* assistant = s->orblyAgent();
        QObject::connect(assistant, &OrblyAgentService::streamingResponseChanged, s,
                         [assistant, say, said = false]() mutable {
                             if (!said && !assistant->streamingResponse().isEmpty()) {
                                 said = true;
                                 say("ANSWERING");
                             }
                         });
        [](AppState* s, OrblyAgentService* assistant, auto say) -> QCoro::Task<> {
            QCoro::Task<> answering = assistant->send(QStringLiteral("What did we decide about the budget?"),
                                                      s->meetings(), s->sharedRagService());
            co_await std::move(answering);
            say("DONE");
        }(s, assistant, say);
    } else {
        TranscriptionService* transcription = s->transcriptionService();
        QObject::connect(transcription, &TranscriptionService::isTranscribingChanged, s,
                         [transcription, say] {
                             if (transcription->isTranscribing())
                                 say("DECODING");
                         });
        QObject::connect(s, &AppState::meetingProcessed, s, [say] { say("DONE"); });
    }
    QCoreApplication::exec(); // until the quit
    state.reset();
}

// The shipped application, ended by a quit signal while it transcribes a long recording that
// its start recovered, and by the loss of its display during a recording.
class ShippedAppEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sharedSoundServerRuns());
        ASSERT_TRUE(s_bus().ok());
        ASSERT_TRUE(m_x11->ok()) << m_x11->error().toStdString();
        placeTinyModels(kTimedSpeechModel);
        // Each case starts from an empty data folder: what an earlier one left would be recovered.
        ASSERT_TRUE(QDir(data()).removeRecursively());
    }
    static PrivateSessionBus& s_bus() { return PrivateSessionBus::shared(); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x11->displayName()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), s_bus().address());
        return env;
    }
    QString data() const
    {
        return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Corvinta"));
    }

    std::optional<X11TestSession> m_x11{std::in_place};
};

TEST_F(ShippedAppEndTest, AQuitSignalDuringALongTranscription)
{
    const QString recordings = data() + QStringLiteral("/recordings");
    ASSERT_TRUE(QDir().mkpath(recordings));
    writeTone(recordings + u'/' + recordingfiles::finalFileName(kStamp, false), kLongRecordingSeconds, 16000);
    ApplicationRun app(environment());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(
        app.waitFor([&] { return app.logged(QStringLiteral("[TranscriptionService] Time limit for ")); },
                    "it transcribed the recovered recording"));
    ::kill(pid_t(app.pid()), SIGTERM);
    ASSERT_TRUE(app.process().waitForFinished(kHangLimitMs)) << app.shown();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.shown();
    EXPECT_FALSE(app.logged(QStringLiteral("[TranscriptionService] ✅ Produced"))) << app.shown();
}

TEST_F(ShippedAppEndTest, TheDisplayGoesDuringARecording)
{
    FakeNotificationServer notifications(s_bus().address());
    ASSERT_TRUE(notifications.ok());
    X11WindowSource windows(m_x11->displayName());
    ApplicationRun app(environment());
    ASSERT_TRUE(app.waitUntilRunning(windows));
    FakeNotificationServer::Notification announcement;
    ASSERT_TRUE(announceMeeting(app, *m_x11, notifications, &announcement));
    QTemporaryDir media;
    const QString tone = makeTone(media.path(), QStringLiteral("tone"), 60.0, 440);
    Playback system(tone, QStringLiteral("spk"));
    Playback microphone(tone, QStringLiteral("micfeed"));
    notifications.invokeAction(announcement.id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(app.waitFor([&] { return app.logged(QStringLiteral("[AudioRecordingService] Mic file: ")); },
                            "the recording wrote sound"));

    m_x11.reset(); // the X server goes, as at a logout
    ASSERT_TRUE(app.process().waitForFinished(kHangLimitMs)) << app.shown();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.shown();
    EXPECT_EQ(app.process().exitCode(), 0) << app.shown();
    EXPECT_TRUE(app.logged(QStringLiteral("[App] The display went away: Corvinta ends as a quit does")))
        << app.shown();
    const QList<Meeting> listed = meetingsOnDisk(data());
    ASSERT_EQ(listed.size(), 1) << app.shown();
    ASSERT_TRUE(listed.first().audioFileURL);
    const auto reader = AudioFileReader::open(listed.first().audioFileURL->toLocalFile());
    ASSERT_TRUE(reader) << app.shown();
    EXPECT_GT(reader->countRemainingSeconds(), 0.0);
}
