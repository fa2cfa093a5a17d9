// The application state, its delegates and its storage over real parts without a sound server
// (nothing here records): quitting, the quit signals, notification actions, holding
// notifications back while the application is in front, titles, deletion and resuming.
#include "AppDelegates.h"
#include "AppStartup.h"
#include "AppState.h"
#include "AppStateTestSupport.h"
#include "AudioFileTools.h"
#include "AudioRecordingService.h"
#include "CoreNotifications.h"
#include "FakeNotificationServer.h"
#include "LlamaTextModelRuntime.h"
#include "LocalHttpServer.h"
#include "MeetingDetectionService.h"
#include "NotificationCenter.h"
#include "PrivateSessionBus.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "ScreenCapture.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WhisperSpeechEngine.h"
#include "WindowSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvinta;

namespace {

// One meeting window, as the window manager would list a Zoom call.
class MeetingWindows : public WindowSource
{
public:
    bool accessGranted() override { return true; }
    QList<WindowInfo> clientWindows() override
    {
        WindowInfo zoom;
        zoom.id = 7;
        zoom.title = QStringLiteral("Zoom Meeting");
        zoom.instanceName = QStringLiteral("zoom");
        zoom.className = QStringLiteral("zoom");
        zoom.type = WindowInfo::Type::Normal;
        return {zoom};
    }
};

class DelegateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = &PrivateSessionBus::shared(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_bus->ok());
        m_server = std::make_unique<FakeNotificationServer>(s_bus->address());
        ASSERT_TRUE(m_server->ok());
        m_notifications = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        SettingsKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
        m_env.settings = m_settings.get();
        m_env.dataFolder = corvinta::DataFolder(m_dir.path() + QStringLiteral("/Corvinta"));
        m_env.documentsDirectory = m_dir.path() + QStringLiteral("/Documents");
        m_env.buildNumber = QStringLiteral("1");
        // No sound server answers here: a start fails at once.
        m_env.soundServerAddress = QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/no-such-server");
        m_env.speechEngine = std::make_shared<speech::WhisperSpeechEngine>(
            QUrl(QStringLiteral("http://127.0.0.1:9")), test::kEngineThreads);
        m_env.assistantRuntime =
            std::make_shared<LlamaTextModelRuntime>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        m_env.windows = &m_windows;
        m_env.notifications = m_notifications.get();
        m_env.screenCapture = std::make_shared<ScreenCapture>();
        m_env.hubHost = QUrl(QStringLiteral("http://127.0.0.1:9"));
        m_state = std::make_unique<AppState>(m_env);
    }
    // A new start over the same data folder.
    void restart()
    {
        m_state.reset();
        m_state = std::make_unique<AppState>(m_env);
    }
    QString data() const { return m_env.dataFolder.root(); }
    void TearDown() override
    {
        m_state.reset();
        test::removeTinyModels();
        NotificationDelegate::shared().setAppState(nullptr);
        NotificationDelegate::shared().setApplicationInFront({});
        NotificationDelegate::shared().setBringToFront({});
    }
    // A meeting "Standup" whose microphone track a quit left apart, in the working files of the
    // computer's sound (1 s) and of the microphone (0.5 s, from 0.75 s), not yet saved.
    struct KeptTracks
    {
        QString recordings, sys, mic;
        Meeting meeting;
    };
    void writeKeptTracks(KeptTracks& kept)
    {
        kept.recordings = data() + QStringLiteral("/recordings");
        ASSERT_TRUE(QDir().mkpath(kept.recordings));
        kept.sys = kept.recordings + QStringLiteral("/.tmp_sys_2026-12-16T08-00-00Z.caf");
        kept.mic = kept.recordings + QStringLiteral("/.tmp_mic_2026-12-16T08-00-00Z.caf");
        test::writeCaf(kept.sys, 48000, 2, test::sine(48000, 2, 1.0, 440));
        test::writeCaf(kept.mic, 44100, 1, test::sine(44100, 1, 0.5, 1000));
        kept.meeting.title = QStringLiteral("Standup");
        kept.meeting.date = QDateTime::currentDateTimeUtc();
        kept.meeting.duration = 1.25;
        kept.meeting.audioFileURL = QUrl::fromLocalFile(kept.sys);
        kept.meeting.microphoneAudioFileURL = QUrl::fromLocalFile(kept.mic);
        kept.meeting.microphoneStartSeconds = 0.75;
    }
    // Lets detection find the meeting window, as its poll would.
    void detectMeeting()
    {
        ASSERT_TRUE(test::waitUntil([&] {
            m_state->meetingDetection()->pollAllAppsForMeeting();
            return !m_state->meetingDetection()->detectedMeetingApp().isEmpty();
        }));
    }

    static PrivateSessionBus* s_bus;
    QTemporaryDir m_dir;
    MeetingWindows m_windows;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<SettingsStore> m_settings;
    AppState::Environment m_env;
    std::unique_ptr<AppState> m_state;
};
PrivateSessionBus* DelegateTest::s_bus = nullptr;

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Quitting without work to finish: with no state yet, and with an idle one (also while a
// processing job would run, which a quit never waits for).
TEST_F(DelegateTest, QuitsAtOnceWithNothingToFinish)
{
    struct Row
    {
        const char* name;
        bool withState;
    };
    for (const Row& row : {Row{"no state", false}, Row{"idle", true}}) {
        SCOPED_TRACE(row.name);
        int terminations = 0;
        AppDelegate delegate([&] { ++terminations; });
        if (row.withState)
            delegate.setAppState(m_state.get());
        EXPECT_TRUE(delegate.applicationShouldTerminate());
        EXPECT_EQ(terminations, 0) << "the caller ends the application";
        delegate.finishBeforeExit(); // the session ends: nothing to wait for
        EXPECT_EQ(terminations, 0);
        delegate.requestQuit();
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(delegate.isTerminating());
        delegate.requestQuit();
        EXPECT_EQ(terminations, 1) << "a decided quit is not decided again";
    }
}

// SIGTERM, SIGINT and SIGHUP arrive on the main thread and quit through the delegate.
TEST_F(DelegateTest, QuitSignalsGoThroughTheDelegate)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int terminations = 0;
        AppDelegate delegate([&] { ++terminations; });
        delegate.setAppState(m_state.get());
        QList<int> received;
        QuitSignals quitSignals([&](int s) {
            received << s;
            delegate.quitSignalReceived();
        });
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(test::waitUntil([&] { return terminations == 1; }));
        EXPECT_EQ(received, QList<int>{signal});
    }
}

// Every notification action on an idle state. RECORD_NOW tries to start (which fails here,
// without a sound server, and says why); the others never start anything.
struct ActionCase
{
    const char* name;
    QString action;
    bool dismissesDetection;
    bool attemptsStart;
};

class NotificationActionTest : public DelegateTest, public ::testing::WithParamInterface<ActionCase>
{
};

TEST_P(NotificationActionTest, CarriesOutTheAction)
{
    const ActionCase& row = GetParam();
    NotificationDelegate& delegate = NotificationDelegate::shared();
    detectMeeting();
    m_state->setRecordingErrorMessage(QStringLiteral("an earlier failure"));

    // Without the state every action only completes.
    delegate.setAppState(nullptr);
    delegate.didReceive(MeetingDetectionService::meetingDetectedIdentifier(), row.action);
    EXPECT_FALSE(m_state->meetingDetection()->detectedMeetingApp().isEmpty());

    delegate.setAppState(m_state.get());
    QSignalSpy errors(m_state.get(), &AppState::recordingErrorMessageChanged);
    delegate.didReceive(MeetingDetectionService::meetingDetectedIdentifier(), row.action);
    EXPECT_EQ(m_state->meetingDetection()->detectedMeetingApp().isEmpty(), row.dismissesDetection);
    if (row.attemptsStart) {
        // The earlier message is cleared, then the failed start puts its own there.
        ASSERT_TRUE(test::waitUntil([&] { return errors.count() == 2; }));
        ASSERT_TRUE(m_state->recordingErrorMessage().has_value());
        EXPECT_NE(*m_state->recordingErrorMessage(), QStringLiteral("an earlier failure"));
    } else {
        EXPECT_EQ(m_state->recordingErrorMessage(), QStringLiteral("an earlier failure"));
    }
    EXPECT_FALSE(m_state->isRecording());
    EXPECT_TRUE(m_state->meetings().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, NotificationActionTest,
    ::testing::Values(ActionCase{"RecordNow", QStringLiteral("RECORD_NOW"), true, true},
                      ActionCase{"StopRecording", QStringLiteral("STOP_RECORDING"), false, false},
                      ActionCase{"KeepRecording", QStringLiteral("KEEP_RECORDING"), false, false},
                      ActionCase{"DismissMic", QStringLiteral("DISMISS_MIC"), true, false},
                      ActionCase{"BodyClick", NotificationCenter::defaultActionIdentifier(), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A notification due while the application is in front is held back; a click on a body
// brings the window forward.
TEST_F(DelegateTest, NotificationsWhileInFrontAndBodyClicks)
{
    NotificationDelegate& delegate = NotificationDelegate::shared();
    bool inFront = true;
    int broughtForward = 0;
    delegate.setApplicationInFront([&] { return inFront; });
    delegate.setBringToFront([&] { ++broughtForward; });
    delegate.attach(*m_notifications);

    struct Row
    {
        bool inFront;
        bool shown;
    };
    int shown = 0;
    for (const Row& row : {Row{true, false}, Row{false, true}}) {
        SCOPED_TRACE(row.inFront);
        inFront = row.inFront;
        bool completed = false;
        NotificationRequest request;
        request.identifier = QStringLiteral("corvinta.notes-ready-") + QUuid::createUuid().toString();
        request.title = QStringLiteral("Meeting notes ready");
        request.body = QStringLiteral("Your meeting notes have been generated.");
        request.delayMs = 0;
        m_notifications->add(request, [&](const QString& error) {
            EXPECT_TRUE(error.isEmpty());
            completed = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return completed; }));
        if (row.shown) {
            ++shown;
            ASSERT_TRUE(test::waitUntil(
                [&] { return m_notifications->deliveredIdentifiers().contains(request.identifier); }));
        } else {
            EXPECT_FALSE(m_notifications->deliveredIdentifiers().contains(request.identifier));
            EXPECT_FALSE(m_notifications->pendingIdentifiers().contains(request.identifier));
        }
        EXPECT_EQ(m_server->notifications().size(), shown);
    }

    ASSERT_TRUE(test::waitUntil([&] { return !m_notifications->deliveredIdentifiers().isEmpty(); }));
    m_server->invokeAction(m_server->notifications().last().id,
                           NotificationCenter::defaultActionIdentifier());
    ASSERT_TRUE(test::waitUntil([&] { return broughtForward == 1; }));
}

// Finds the meeting-detected notification among those the service was asked to show.
std::optional<FakeNotificationServer::Notification> announcedMeeting(const FakeNotificationServer& server)
{
    for (const FakeNotificationServer::Notification& n : server.notifications())
        if (n.actions.contains(QStringLiteral("RECORD_NOW")))
            return n;
    return std::nullopt;
}

// The delegates hold the state from the first moment of a run: while the start-up model step
// still waits for its first download, "Record Now" on the meeting it announced is carried out
// (here the start fails for want of a sound server, and says so).
TEST_F(DelegateTest, NotificationActionsWorkWhileTheModelStepStillDownloads)
{
    test::LocalHttpServer hub;
    hub.setNeverAnswer(true);
    m_env.hubHost = hub.url();
    m_env.speechEngine = std::make_shared<speech::WhisperSpeechEngine>(hub.url(), test::kEngineThreads);
    m_env.meetingDetectionTimings.notificationDelay = std::chrono::milliseconds(0);
    restart();
    NotificationDelegate& notificationDelegate = NotificationDelegate::shared();
    notificationDelegate.setApplicationInFront([] { return false; });
    int broughtForward = 0;
    AppDelegate appDelegate([] {});
    startApplication(*m_state, appDelegate, notificationDelegate, m_notifications.get(),
                     [&] { ++broughtForward; });
    ASSERT_TRUE(m_state->isInitializingModels());
    ASSERT_TRUE(test::waitUntil([&] { return announcedMeeting(*m_server).has_value(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !hub.requests().isEmpty(); })) << "the model step asks the hub";

    m_server->invokeAction(announcedMeeting(*m_server)->id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(test::waitUntil([&] { return m_state->recordingErrorMessage().has_value(); }));
    EXPECT_TRUE(m_state->meetingDetection()->detectedMeetingApp().isEmpty());
    EXPECT_EQ(broughtForward, 1);
    EXPECT_TRUE(m_state->isInitializingModels()) << "the model step ended before the action";
    m_state.reset(); // before the hub it waits for
}

// "Record Now" while a quit is decided starts nothing, and the answer comes where the user
// chose it: a notification saying why, beside the message the screens show.
TEST_F(DelegateTest, ARecordNowDuringAQuitIsAnsweredByANotification)
{
    m_env.meetingDetectionTimings.notificationDelay = std::chrono::milliseconds(0);
    restart();
    NotificationDelegate& notificationDelegate = NotificationDelegate::shared();
    notificationDelegate.setApplicationInFront([] { return false; });
    AppDelegate appDelegate([] {});
    startApplication(*m_state, appDelegate, notificationDelegate, m_notifications.get(), [] {});
    ASSERT_TRUE(test::waitUntil([&] { return announcedMeeting(*m_server).has_value(); }));
    const uint announced = announcedMeeting(*m_server)->id;
    test::await(m_state->prepareForQuit());
    ASSERT_TRUE(m_state->isQuitting());
    const qsizetype before = m_server->notifications().size();

    m_server->invokeAction(announced, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(test::waitUntil([&] { return m_server->notifications().size() == before + 1; }));
    const FakeNotificationServer::Notification answer = m_server->notifications().last();
    EXPECT_EQ(answer.summary, CoreNotifications::startRefusedTitle);
    EXPECT_EQ(answer.body, QStringLiteral("Corvinta is quitting, so no new recording was started."));
    EXPECT_EQ(m_state->recordingErrorMessage(), AppState::kQuittingMessage);
    EXPECT_FALSE(m_state->isRecording());
    // The same start from the screens says so on the screens only.
    m_state->startRecordingFromUi();
    EXPECT_EQ(m_state->recordingErrorMessage(), AppState::kQuittingMessage);
    EXPECT_EQ(m_server->notifications().size(), before + 1);
}

// An import whose copy a kill cut short leaves only its hidden copy, which the next start
// removes; nothing else in the folder is touched, and no meeting is made of it.
TEST_F(DelegateTest, AnImportCopyCutShortIsRemovedAtTheNextStart)
{
    const QDir documents(m_env.documentsDirectory);
    ASSERT_TRUE(documents.mkpath(QStringLiteral(".")));
    const QString id = uuidText(QUuid::createUuid());
    // As this version names a copy under way, and as earlier ones did.
    const QStringList partials{u'.' + id + QStringLiteral(".part"),
                               u'.' + id + QStringLiteral("_Standup.m4a.part")};
    const QStringList others{QStringLiteral("Standup.m4a"), id + QStringLiteral("_Standup.m4a"),
                             QStringLiteral(".draft.part"),
                             QStringLiteral(".") + id + QStringLiteral("_Standup.m4a")};
    QStringList written = others;
    written << partials;
    for (const QString& name : std::as_const(written)) {
        QFile file(documents.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    restart();
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_TRUE(m_state->meetings().isEmpty());
}

// A quit while an import is being copied waits for the copy: the imported meeting is on disk,
// with its whole copy under its own name, and a later start lists it.
TEST_F(DelegateTest, AQuitWaitsForAnImportsCopyAndKeepsTheMeeting)
{
    QTemporaryDir media;
    const QString source = media.path() + QStringLiteral("/Standup.caf");
    test::writeCaf(source, 16000, 1, test::sine(16000, 1, 30.0, 440));
    int terminations = 0;
    AppDelegate delegate([&] { ++terminations; });
    delegate.setAppState(m_state.get());
    m_state->importAudioFromUi(QUrl::fromLocalFile(source));
    // The copy runs on a worker; its end has not reached the state in this turn.
    EXPECT_FALSE(delegate.applicationShouldTerminate()) << "the quit did not wait for the copy";
    ASSERT_TRUE(test::waitUntil([&] { return terminations == 1; }, 60000));
    ASSERT_EQ(m_state->meetings().size(), 1);
    const Meeting imported = m_state->meetings().first();
    ASSERT_TRUE(imported.audioFileURL);
    const QString copy = imported.audioFileURL->toLocalFile();
    EXPECT_EQ(QFileInfo(copy).fileName(), uuidText(imported.id) + QStringLiteral("_Standup.caf"));
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(source).size());
    EXPECT_EQ(QDir(m_env.documentsDirectory).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(copy).fileName()});
    EXPECT_TRUE(QFile::exists(m_state->store().meetingFilePath(imported.id)));
    restart();
    ASSERT_EQ(m_state->meetings().size(), 1);
    EXPECT_EQ(m_state->meetings().first().id, imported.id);
}

// A meeting whose audio cannot be transcribed is tried at two starts, then marked failed with
// why: the next start leaves it alone, and "Regenerate" tries once more. A start without a
// speech model does not count (the model may still come).
TEST_F(DelegateTest, AudioThatFailsTwiceIsMarkedFailedUntilRegenerateIsAsked)
{
    Meeting meeting;
    meeting.title = QStringLiteral("Broken audio");
    meeting.date = QDateTime::currentDateTimeUtc();
    const QString audio = m_dir.path() + QStringLiteral("/broken.m4a");
    {
        QFile file(audio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    meeting.audioFileURL = QUrl::fromLocalFile(audio);
    meeting.needsProcessing = true;
    ASSERT_TRUE(m_state->store().saveMeeting(meeting));
    const QString id = uuidText(meeting.id);
    const auto current = [&] { return m_state->meetingById(id); };
    const auto onDisk = [&] {
        const auto read = RecordJson::readMeetingFile(m_state->store().meetingFilePath(meeting.id));
        return read ? *read : Meeting();
    };

    {
        test::LogCapture logs;
        restart();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return logs.containsPrefix(
                    QStringLiteral("[AppState] Processing of 'Broken audio' stopped: no speech model"));
            },
            60000));
        EXPECT_EQ(current().processingFailures, 0);
    }
    test::placeTinyModels();
    restart();
    ASSERT_TRUE(test::waitUntil([&] { return current().processingFailures == 1; }, 60000));
    EXPECT_TRUE(onDisk().needsProcessing);
    EXPECT_FALSE(onDisk().processingFailed());

    restart();
    ASSERT_TRUE(test::waitUntil([&] { return current().processingFailures == 2; }, 60000));
    const Meeting failed = onDisk();
    EXPECT_TRUE(failed.processingFailed());
    EXPECT_FALSE(failed.needsProcessing);
    EXPECT_TRUE(failed.processingError.startsWith(
        QStringLiteral("Transcription failed: Cannot read audio file broken.m4a")))
        << failed.processingError.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return m_state->activeProcessingTasks() == 0; }));

    // Nothing is queued at the next start (a queued job counts itself at once).
    restart();
    EXPECT_EQ(m_state->activeProcessingTasks(), 0);
    EXPECT_TRUE(current().processingFailed());

    m_state->regenerateNotesFromUi(id);
    EXPECT_FALSE(current().processingFailed()) << "it is being tried again";
    EXPECT_TRUE(current().needsProcessing);
    ASSERT_TRUE(test::waitUntil([&] { return current().processingFailed(); }, 60000));
    EXPECT_FALSE(onDisk().needsProcessing) << "one more failure marks it failed again";
}

// A microphone track kept apart that will not mix: the meeting is not processed from the other
// track alone (the user's own words would be missing from the notes for good). After the mix
// has failed at two starts the meeting is marked failed; "Regenerate" mixes and processes it.
TEST_F(DelegateTest, AMeetingWaitsForItsMicrophoneTrackAndFailsWithoutIt)
{
    test::placeTinyModels();
    KeptTracks kept;
    ASSERT_NO_FATAL_FAILURE(writeKeptTracks(kept));
    const QString recordings = kept.recordings, sys = kept.sys, mic = kept.mic;
    {
        // Its second half lost on disk: the mix refuses it.
        QFile cut(mic);
        ASSERT_TRUE(cut.resize(cut.size() / 2));
    }
    Meeting meeting = kept.meeting;
    meeting.needsProcessing = true;
    ASSERT_TRUE(m_state->store().saveMeeting(meeting));
    const QString id = uuidText(meeting.id);
    const auto current = [&] { return m_state->meetingById(id); };

    for (int start = 1; start <= Meeting::kProcessingAttempts; ++start) {
        SCOPED_TRACE(start);
        test::LogCapture logs;
        restart();
        QSignalSpy processed(m_state.get(), &AppState::meetingProcessed);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return processed.count() > 0 ||
                       logs.containsPrefix(QStringLiteral("[AppState] Processing of 'Standup' waits"));
            },
            60000));
        EXPECT_EQ(processed.count(), 0) << "processed without the microphone's track";
        ASSERT_TRUE(test::waitUntil([&] { return m_state->activeProcessingTasks() == 0; }));
        EXPECT_EQ(current().processingFailures, start);
        EXPECT_TRUE(current().transcriptSegments.isEmpty());
        EXPECT_EQ(current().microphoneAudioFileURL, QUrl::fromLocalFile(mic));
    }
    EXPECT_TRUE(current().processingFailed());
    EXPECT_FALSE(current().needsProcessing);
    EXPECT_EQ(current().processingError,
              QStringLiteral("The microphone's track could not be mixed into the recording."));
    EXPECT_TRUE(QFile::exists(sys));
    EXPECT_TRUE(QFile::exists(mic));

    // The track is whole again (say, restored from a backup): "Regenerate" mixes it in and
    // processes the whole meeting.
    ASSERT_TRUE(QFile::remove(mic));
    test::writeCaf(mic, 44100, 1, test::sine(44100, 1, 0.5, 1000));
    QSignalSpy processed(m_state.get(), &AppState::meetingProcessed);
    m_state->regenerateNotesFromUi(id);
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 60000));
    const Meeting done = current();
    EXPECT_FALSE(done.microphoneAudioFileURL);
    EXPECT_EQ(done.audioFileURL,
              QUrl::fromLocalFile(recordings + QStringLiteral("/meeting_2026-12-16T08-00-00Z.m4a")));
    EXPECT_FALSE(done.needsProcessing);
    EXPECT_EQ(done.processingFailures, 0);
    EXPECT_TRUE(done.processingError.isEmpty());
}

// A meeting that an earlier version transcribed from the computer's sound alone, its
// microphone track still apart: once the track mixes in, the meeting is processed again, whole.
TEST_F(DelegateTest, AMeetingTranscribedWithoutItsMicrophoneIsProcessedAgainOnceMixed)
{
    test::placeTinyModels();
    KeptTracks kept;
    ASSERT_NO_FATAL_FAILURE(writeKeptTracks(kept));
    const QString recordings = kept.recordings;
    Meeting meeting = kept.meeting;
    TranscriptSegment other;
    other.text = QStringLiteral("only the other side was heard");
    other.endTime = 1;
    meeting.transcriptSegments = {other};
    meeting.summary = QStringLiteral("Notes without the user's words");
    ASSERT_TRUE(m_state->store().saveMeeting(meeting));

    restart();
    QSignalSpy processed(m_state.get(), &AppState::meetingProcessed);
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 60000));
    const Meeting done = m_state->meetingById(uuidText(meeting.id));
    EXPECT_FALSE(done.microphoneAudioFileURL);
    EXPECT_EQ(done.audioFileURL,
              QUrl::fromLocalFile(recordings + QStringLiteral("/meeting_2026-12-16T08-00-00Z.m4a")));
    EXPECT_FALSE(done.fullTranscript().contains(other.text));
    EXPECT_NE(done.summary, meeting.summary);
    EXPECT_FALSE(done.needsProcessing);
}

// What every import path does with a chosen file that is not a recording: it is refused with a
// sentence for the screens, no meeting is made, nothing is left in the Documents folder, and a
// quit right after has nothing to wait for (a pipe never holds the copy up).
struct RefusedImportCase
{
    const char* name;
    const char* fileName;
    std::function<void(const QString& path)> make;
    const char* problem;
};

class RefusedImportTest : public DelegateTest, public ::testing::WithParamInterface<RefusedImportCase>
{
};

TEST_P(RefusedImportTest, SaysWhyAndMakesNoMeeting)
{
    const RefusedImportCase& c = GetParam();
    QTemporaryDir chosen;
    const QString path = chosen.path() + u'/' + QString::fromUtf8(c.fileName);
    c.make(path);
    m_state->importAudioFromUi(QUrl::fromLocalFile(path));
    ASSERT_TRUE(test::waitUntil([&] { return !m_state->importErrorMessage().isEmpty(); }, 20000));
    EXPECT_EQ(m_state->importErrorMessage(),
              QStringLiteral("Couldn't import \u201c%1\u201d: %2.")
                  .arg(QString::fromUtf8(c.fileName), QString::fromUtf8(c.problem)));
    EXPECT_TRUE(m_state->meetings().isEmpty());
    EXPECT_EQ(QDir(m_env.documentsDirectory).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList());
    AppDelegate delegate([] {});
    delegate.setAppState(m_state.get());
    EXPECT_TRUE(delegate.applicationShouldTerminate()) << "the quit waits for a copy";
    // The next import clears the message.
    const QString good = chosen.path() + QStringLiteral("/Standup.caf");
    test::writeCaf(good, 16000, 1, test::sine(16000, 1, 0.5, 440));
    m_state->importAudioFromUi(QUrl::fromLocalFile(good));
    EXPECT_EQ(m_state->importErrorMessage(), QString());
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedImportTest,
    ::testing::Values(
        RefusedImportCase{
            "Pipe", "feed.m4a",
            [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
            "it is a pipe, not a file"},
        RefusedImportCase{
            "LinkToADevice", "zero.m4a",
            [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
            "it is a device, not a file"},
        RefusedImportCase{"Folder", "Recordings.m4a",
                          [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
                          "it is a folder, not a file"},
        RefusedImportCase{"Empty", "empty.m4a", [](const QString& path) { writeBytes(path, {}); },
                          "it is empty"},
        RefusedImportCase{"NotAudio", "notes.m4a",
                          [](const QString& path) { writeBytes(path, QByteArray(4096, 'x')); },
                          "it is not an audio file Corvinta can read"},
        RefusedImportCase{"RateOfOneHertz", "tiny.wav",
                          [](const QString& path) { test::writeWav(path, 1, std::vector<float>(40000)); },
                          "the audio's sample rate of 1 Hz is not one a recording has"},
        // A list of the files beside it, not a recording (the reader refuses one wherever it is).
        RefusedImportCase{"Playlist", "list.m4a",
                          [](const QString& path) {
                              test::writeCaf(QFileInfo(path).absolutePath() + QStringLiteral("/part.caf"),
                                             16000, 1, test::sine(16000, 1, 0.5, 440));
                              writeBytes(path, "ffconcat version 1.0\nfile part.caf\n");
                          },
                          "it is not an audio file Corvinta can read"}),
    [](const auto& info) { return std::string(info.param.name); });

// What an import makes of files that are recordings: a copy readable by the user alone (the
// chosen file was readable by everyone), under a name that fits 255 bytes however long the
// chosen one, and the length of a streamed file (whose header has none) as decoded.
TEST_F(DelegateTest, ImportedCopiesArePrivateFitTheFolderAndKnowTheirLength)
{
    QTemporaryDir chosen;
    const QString open = chosen.path() + QStringLiteral("/Shared.caf");
    test::writeCaf(open, 16000, 1, test::sine(16000, 1, 0.5, 440));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0666), 0);
    const QString longName = chosen.path() + u'/' + QString(246, u'l') + QStringLiteral(".caf");
    ASSERT_EQ(QFileInfo(longName).fileName().toUtf8().size(), 250);
    test::writeCaf(longName, 16000, 1, test::sine(16000, 1, 0.5, 440));
    const QString streamed = chosen.path() + QStringLiteral("/Live.webm");
    {
        // As a live recorder writes it: to a pipe, so no length in its header.
        QProcess ffmpeg;
        ffmpeg.setStandardOutputFile(streamed);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:a"),
                      QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("webm"),
                      QStringLiteral("pipe:1")});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        const auto reader = AudioFileReader::open(streamed);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->info().declaredDurationSeconds, 0) << "the header holds a length";
    }
    for (const QString& file : {open, longName, streamed}) {
        const qsizetype before = m_state->meetings().size();
        m_state->importAudioFromUi(QUrl::fromLocalFile(file));
        ASSERT_TRUE(test::waitUntil([&] { return m_state->meetings().size() == before + 1; }, 20000))
            << file.toStdString() << ": " << m_state->importErrorMessage().toStdString();
    }
    EXPECT_EQ(m_state->importErrorMessage(), QString());
    for (const Meeting& meeting : m_state->meetings()) {
        SCOPED_TRACE(meeting.title.toStdString());
        ASSERT_TRUE(meeting.audioFileURL);
        const QFileInfo copy(meeting.audioFileURL->toLocalFile());
        EXPECT_EQ(copy.absolutePath(), QFileInfo(m_env.documentsDirectory).absoluteFilePath());
        struct stat status = {};
        ASSERT_EQ(::stat(QFile::encodeName(copy.filePath()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_LE(copy.fileName().toUtf8().size(), 255);
        EXPECT_TRUE(copy.fileName().startsWith(uuidText(meeting.id) + u'_'));
    }
    const auto byTitle = [&](const QString& title) {
        for (const Meeting& meeting : m_state->meetings())
            if (meeting.title.startsWith(title))
                return meeting;
        return Meeting();
    };
    EXPECT_NEAR(byTitle(QStringLiteral("Shared")).duration, 0.5, 0.01);
    const Meeting cut = byTitle(QStringLiteral("lll"));
    EXPECT_TRUE(cut.audioFileURL->fileName().endsWith(QStringLiteral("ll.caf")));
    EXPECT_NEAR(cut.duration, 0.5, 0.01);
    EXPECT_NEAR(byTitle(QStringLiteral("Live")).duration, 3.0, 0.05);
}

// Under the usual umask of 022 the data folder is still the user's alone: what an earlier
// version left readable to others is tightened at the start, and every folder and file written
// from then on (meetings, notes) is private.
TEST_F(DelegateTest, TheDataFolderIsTheUsersAloneWhateverTheUmask)
{
    m_state.reset();
    const mode_t umaskBefore = ::umask(022);
    const auto write = [](const QString& path, mode_t mode) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const QString screenshots = m_env.dataFolder.screenshotsRoot() + QStringLiteral("/old-meeting");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    write(screenshots + QStringLiteral("/0001.jpg"), 0644);
    write(m_env.dataFolder.recordings() + QStringLiteral("/meeting_2026-01-01T10-00-00Z.m4a"), 0666);
    write(m_env.dataFolder.file(u"user_profile.json"), 0644);
    for (const QString& folder :
         {data(), m_env.dataFolder.screenshotsRoot(), screenshots, m_env.dataFolder.recordings()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // A link is left as it is, and so is what it points at.
    QTemporaryDir outside;
    const QString shared = outside.path() + QStringLiteral("/shared.txt");
    write(shared, 0644);
    ASSERT_TRUE(QFile::link(shared, data() + QStringLiteral("/link.txt")));

    m_state = std::make_unique<AppState>(m_env);
    Meeting meeting;
    meeting.title = QStringLiteral("Budget");
    meeting.date = QDateTime::currentDateTimeUtc();
    m_state->saveMeeting(meeting);
    m_state->addNote(QStringLiteral("cut 20%"));
    ASSERT_TRUE(QFile::exists(m_state->store().meetingFilePath(meeting.id)));

    QStringList open;
    int entries = 0;
    QDirIterator it(data(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const auto check = [&](const QString& path) {
        struct stat status = {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        if (S_ISLNK(status.st_mode))
            return;
        ++entries;
        const mode_t wanted = S_ISDIR(status.st_mode) ? 0700 : 0600;
        if ((status.st_mode & 07777) != wanted)
            open << QStringLiteral("%1 %2").arg(path).arg(status.st_mode & 07777, 0, 8);
    };
    check(data());
    while (it.hasNext())
        check(it.next());
    ::umask(umaskBefore);
    EXPECT_TRUE(open.isEmpty()) << "readable by others:\n" << open.join(u'\n').toStdString();
    EXPECT_GE(entries, 9); // the folder, meetings/ and its file, notes, the old files and folders
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

// Titles use the locale's abbreviated date and short time, date first.
struct TitleCase
{
    const char* name;
    QLocale locale;
    QString expected;
};

class TitleDateTest : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(TitleDateTest, AbbreviatedDateAndShortTimeOfTheLocale)
{
    const QDateTime when(QDate(2025, 12, 14), QTime(15, 42), Qt::LocalTime);
    EXPECT_EQ(AppState::dateText(when, GetParam().locale), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, TitleDateTest,
                         ::testing::Values(TitleCase{"UsEnglish",
                                                     QLocale(QLocale::English, QLocale::UnitedStates),
                                                     QStringLiteral("Dec 14, 2025, ") +
                                                         QLocale(QLocale::English, QLocale::UnitedStates)
                                                             .toString(QTime(15, 42), QLocale::ShortFormat)},
                                           TitleCase{"German", QLocale(QLocale::German, QLocale::Germany),
                                                     QStringLiteral("14. Dez. 2025, 15:42")},
                                           TitleCase{"French", QLocale(QLocale::French, QLocale::France),
                                                     QStringLiteral("14 déc. 2025, 15:42")},
                                           TitleCase{"Japanese", QLocale(QLocale::Japanese, QLocale::Japan),
                                                     QStringLiteral("2025年12月14日, 15:42")}),
                         [](const auto& info) { return std::string(info.param.name); });

// Deleting through a reference into the list deletes that meeting's files, not whatever the
// reference points at once the list has been replaced.
TEST_F(DelegateTest, DeletingByAReferenceIntoTheList)
{
    for (const QString& title : {QStringLiteral("First"), QStringLiteral("Second")}) {
        Meeting m;
        m.title = title;
        m.date = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(m_state->store().saveMeeting(m));
    }
    restart();
    ASSERT_EQ(m_state->meetings().size(), 2);
    const Meeting first = m_state->meetings().first();
    const Meeting second = m_state->meetings().last();
    m_state->deleteMeeting(m_state->meetings().first());
    ASSERT_EQ(m_state->meetings().size(), 1);
    EXPECT_EQ(m_state->meetings().first().id, second.id);
    EXPECT_FALSE(QFile::exists(m_state->store().meetingFilePath(first.id)));
    EXPECT_TRUE(QFile::exists(m_state->store().meetingFilePath(second.id)));
}

// A meeting written at the stop but never processed (the run ended first) is listed and
// processed at the next start; older files without the mark load as processed.
TEST_F(DelegateTest, StartProcessesMeetingsLeftUnprocessed)
{
    Meeting pending;
    pending.title = QStringLiteral("Meeting — left over");
    pending.date = QDateTime::currentDateTimeUtc();
    pending.duration = 12;
    const QString audio = m_dir.path() + QStringLiteral("/left-over.caf");
    test::writeCaf(audio, 16000, 1, test::sine(16000, 1, 1.0, 440));
    pending.audioFileURL = QUrl::fromLocalFile(audio);
    pending.needsProcessing = true;
    Meeting done;
    done.title = QStringLiteral("Processed long ago");
    done.date = QDateTime::currentDateTimeUtc().addDays(-1);
    ASSERT_TRUE(m_state->store().saveMeeting(pending));
    ASSERT_TRUE(m_state->store().saveMeeting(done));
    EXPECT_TRUE(readFile(m_state->store().meetingFilePath(pending.id)).contains("\"needsProcessing\": true"));
    EXPECT_FALSE(readFile(m_state->store().meetingFilePath(done.id)).contains("needsProcessing"));

    test::placeTinyModels();
    restart();
    QSignalSpy processed(m_state.get(), &AppState::meetingProcessed);
    ASSERT_EQ(m_state->meetings().size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 60000));
    EXPECT_EQ(processed.first().first().toString(), uuidText(pending.id));
    ASSERT_TRUE(test::waitUntil([&] { return m_state->activeProcessingTasks() == 0; }));
    const Meeting after = m_state->meetingById(uuidText(pending.id));
    EXPECT_FALSE(after.needsProcessing);
    EXPECT_EQ(after.duration, 12);
    EXPECT_FALSE(readFile(m_state->store().meetingFilePath(pending.id)).contains("needsProcessing"));

    // Processed once: the next start queues nothing (a queued job counts itself at once).
    restart();
    EXPECT_EQ(m_state->activeProcessingTasks(), 0);
    EXPECT_EQ(m_state->processingStatus(), QString());
}

// What a start does with a microphone track kept apart (a quit during a recording of the
// computer's sound, or a kill during a stop's mix, left it in its working file): it mixes the
// track into the meeting's audio where it began and removes the working files, or, when a file
// is gone, keeps what is left as the audio; a mix that fails changes nothing, for the next start.
struct KeptTrackCase
{
    const char* name;
    bool systemFile;
    bool microphoneFile;
    bool microphoneCutShort; // its second half lost on disk
    bool killedDuringAStop;  // written at the stop, not processed, pointing at a partial mix
    enum class Outcome { Mixed, SystemAlone, MicrophoneAlone, KeptForTheNextStart } outcome;
    double microphoneFrom; // where the microphone's tone lies in the mix
    double seconds;        // of the mix
};

class KeptTrackTest : public DelegateTest, public ::testing::WithParamInterface<KeptTrackCase>
{
};

TEST_P(KeptTrackTest, StartMixesItInOrKeepsWhatIsLeft)
{
    using Outcome = KeptTrackCase::Outcome;
    const KeptTrackCase& c = GetParam();
    const QString recordings = data() + QStringLiteral("/recordings");
    ASSERT_TRUE(QDir().mkpath(recordings));
    const QString sys = recordings + QStringLiteral("/.tmp_sys_2026-12-16T08-00-00Z.caf");
    const QString mic = recordings + QStringLiteral("/.tmp_mic_2026-12-16T08-00-00Z.caf");
    const QString final = recordings + QStringLiteral("/meeting_2026-12-16T08-00-00Z.m4a");
    if (c.systemFile)
        test::writeCaf(sys, 48000, 2, test::sine(48000, 2, 1.0, 440));
    if (c.microphoneFile)
        test::writeCaf(mic, 44100, 1, test::sine(44100, 1, 0.5, 1000));
    if (c.microphoneCutShort) {
        QFile cut(mic);
        ASSERT_TRUE(cut.resize(cut.size() / 2));
    }
    Meeting meeting;
    meeting.title = QStringLiteral("Recording (interrupted)");
    meeting.date = QDateTime::currentDateTimeUtc();
    meeting.duration = c.seconds;
    if (c.killedDuringAStop) {
        QFile partial(final);
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write("the first bytes of an export");
        meeting.audioFileURL = QUrl::fromLocalFile(final);
        meeting.needsProcessing = true;
    } else {
        meeting.audioFileURL = QUrl::fromLocalFile(sys);
        meeting.microphoneAudioFileURL = QUrl::fromLocalFile(mic);
        meeting.microphoneStartSeconds = c.microphoneFrom;
    }
    ASSERT_TRUE(m_state->store().saveMeeting(meeting));

    if (c.killedDuringAStop)
        test::placeTinyModels(); // it is transcribed once mixed
    test::LogCapture logs;
    restart();
    QSignalSpy processed(m_state.get(), &AppState::meetingProcessed);
    const QString id = uuidText(meeting.id);
    if (c.outcome == Outcome::KeptForTheNextStart) {
        ASSERT_TRUE(test::waitUntil([&] {
            return logs.containsPrefix(QStringLiteral("[AudioRecordingService] ❌ Export failed: "));
        }));
    } else {
        ASSERT_TRUE(test::waitUntil([&] { return !m_state->meetingById(id).microphoneAudioFileURL; }));
    }
    if (c.killedDuringAStop) {
        ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 60000));
    }
    const auto onDisk = RecordJson::readMeetingFile(m_state->store().meetingFilePath(meeting.id));
    ASSERT_TRUE(onDisk) << onDisk.error().toStdString();
    ASSERT_TRUE(onDisk->audioFileURL);
    const QString audio = onDisk->audioFileURL->toLocalFile();
    const QStringList left = QDir(recordings).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    switch (c.outcome) {
    case Outcome::Mixed: {
        EXPECT_EQ(audio, final);
        EXPECT_FALSE(onDisk->microphoneAudioFileURL);
        EXPECT_FALSE(onDisk->needsProcessing);
        EXPECT_EQ(left, QStringList{QFileInfo(final).fileName()});
        const auto sound = decodeAudioFile(final);
        ASSERT_TRUE(sound);
        EXPECT_NEAR(sound->seconds(), c.seconds, 0.05);
        EXPECT_GT(test::toneAmplitude(*sound, 1000, c.microphoneFrom + 0.05, c.microphoneFrom + 0.45), 0.3);
        break;
    }
    case Outcome::SystemAlone:
    case Outcome::MicrophoneAlone:
        EXPECT_EQ(audio, c.outcome == Outcome::SystemAlone ? sys : mic);
        EXPECT_FALSE(onDisk->microphoneAudioFileURL);
        EXPECT_EQ(left, QStringList{QFileInfo(audio).fileName()});
        break;
    case Outcome::KeptForTheNextStart:
        EXPECT_EQ(audio, sys);
        EXPECT_EQ(onDisk->microphoneAudioFileURL, QUrl::fromLocalFile(mic));
        EXPECT_EQ(left, (QStringList{QFileInfo(mic).fileName(), QFileInfo(sys).fileName()}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptTrackTest,
                         ::testing::Values(KeptTrackCase{"BothFilesAreMixed", true, true, false, false,
                                                         KeptTrackCase::Outcome::Mixed, 0.75, 1.25},
                                           KeptTrackCase{"MicrophoneFileGone", true, false, false, false,
                                                         KeptTrackCase::Outcome::SystemAlone, 0.75, 1.0},
                                           KeptTrackCase{"SystemFileGone", false, true, false, false,
                                                         KeptTrackCase::Outcome::MicrophoneAlone, 0.75, 0.5},
                                           KeptTrackCase{"MixFails", true, true, true, false,
                                                         KeptTrackCase::Outcome::KeptForTheNextStart, 0.75,
                                                         1.25},
                                           KeptTrackCase{"KilledDuringAStopsMix", true, true, false, true,
                                                         KeptTrackCase::Outcome::Mixed, 0.0, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });
