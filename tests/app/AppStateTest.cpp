// The application state on real parts: the private sound server, X server and session bus
// that scripts/test starts, and the tiny speech and text models.
#include "AppState.h"

#include "AppDelegates.h"
#include "AppStateTestSupport.h"
#include "AudioFileReader.h"
#include "AudioFileTools.h"
#include "AudioRecordingError.h"
#include "AudioRecordingService.h"
#include "AudioTestTools.h"
#include "CaptureFilter.h"
#include "DataFolder.h"
#include "FileHold.h"
#include "ImportedAudio.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingDetectionService.h"
#include "ModelManager.h"
#include "ModelPaths.h"
#include "Navigation.h"
#include "NotificationCenter.h"
#include "OrblyAgentService.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "RecordingClock.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SharedSoundServer.h"
#include "SpeechVariants.h"
#include "TestSupport.h"
#include "TranscriptionService.h"
#include "WhisperSpeechEngine.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

using namespace corvinta;
using test::kTimedSpeechModel;
using test::placeTinyModels;

namespace {

// Speech into the virtual microphone ("micfeed") or the system sound ("spk"), as a meeting
// would sound; it stops when the playback goes.
std::unique_ptr<test::Playback> speak(const QString& dir, const QString& sink, const QString& words)
{
    static int spoken = 0;
    const QString file = test::makeSpeech(dir, QStringLiteral("speech-%1").arg(++spoken), words);
    return std::make_unique<test::Playback>(file, sink);
}

// Waits until the microphone's file of the recording holds `seconds` of sound.
[[nodiscard]] bool microphoneHolds(AppState& state, double seconds)
{
    return test::waitUntil(
        [&] { return state.audioService()->captureProgress().microphone.seconds() >= seconds; }, 30000);
}

// Waits until both files of the recording reach the moment `when`: what was played before it
// has been written.
[[nodiscard]] bool recordedUpTo(AppState& state, std::chrono::steady_clock::time_point when)
{
    auto reaches = [when](const AudioRecordingService::TrackProgress& track) {
        return track.firstCapture &&
               *track.firstCapture + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(track.seconds())) >=
                   when;
    };
    return test::waitUntil(
        [&] {
            const auto progress = state.audioService()->captureProgress();
            return reaches(progress.system) && reaches(progress.microphone);
        },
        30000);
}

// Runs what the event loop has been handed so far (posted events, calls queued for its next
// turn) and what that hands it in turn, a few rounds deep.
void runQueuedWork()
{
    for (int round = 0; round < 3; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(
            qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(test::waitUntil([&] { return reached; }));
    }
}

// For the whole program the test sound server's sinks keep time as sound cards do, so that a
// recording's sources deliver from its first moment (an idle null sink's monitor delivers
// late: see SoundCardClock).
class SoundCardTime : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_clock = std::make_unique<test::SoundCardClock>(
            QStringList{QStringLiteral("spk"), QStringLiteral("micfeed")},
            QStringList{QStringLiteral("spk.monitor"), QStringLiteral("vmic")});
    }
    void TearDown() override { m_clock.reset(); }

private:
    std::unique_ptr<test::SoundCardClock> m_clock;
};
[[maybe_unused]] ::testing::Environment* const g_soundCardTime =
    ::testing::AddGlobalTestEnvironment(new SoundCardTime);

class AppStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::sharedSoundServerRuns());
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        SettingsKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
    }

    std::unique_ptr<AppState> makeState(const QString& dataDirectory = {}, int speakerPauseMs = 10)
    {
        AppState::Environment env = test::testEnvironment(
            m_settings.get(), dataDirectory.isEmpty() ? data() : dataDirectory,
            m_dir.path() + QStringLiteral("/Documents"), &m_windows, &m_notifications, speakerPauseMs);
        env.audioTimings = m_audioTimings;
        env.screenSamplerTimings = m_samplerTimings;
        if (m_screenCapture)
            env.screenCapture = m_screenCapture;
        return std::make_unique<AppState>(env);
    }
    QString data() const { return m_dir.path() + QStringLiteral("/Corvinta"); }

    QTemporaryDir m_dir;
    AudioRecordingService::Timings m_audioTimings = test::testAudioTimings();
    ScreenSamplerService::Timings m_samplerTimings = test::testSamplerTimings();
    std::shared_ptr<ScreenCapture> m_screenCapture; // none: the session's display
    std::unique_ptr<SettingsStore> m_settings;
    X11WindowSource m_windows;
    NotificationCenter m_notifications;
};

} // namespace

TEST_F(AppStateTest, FirstStartCreatesFoldersAndStartsEmpty)
{
    auto state = makeState();
    EXPECT_TRUE(QDir(data() + QStringLiteral("/meetings")).exists());
    EXPECT_TRUE(state->meetings().isEmpty());
    EXPECT_TRUE(state->notes().isEmpty());
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/notes.json")));
    EXPECT_EQ(state->navigation()->currentView(), AppState::AppViewMode::Today);
    EXPECT_EQ(state->navigation()->selectedNavItem(), AppState::NavigationItem::Record);

    // Stopping without a recording changes nothing.
    QSignalSpy recording(state.get(), &AppState::isRecordingChanged);
    state->stopRecordingAndProcess();
    EXPECT_EQ(recording.count(), 0);
    EXPECT_EQ(state->activeProcessingTasks(), 0);

    state->addNote(QStringLiteral("   "));
    EXPECT_TRUE(state->notes().isEmpty());
    state->addNote(QStringLiteral("  Call Ana \n"));
    ASSERT_EQ(state->notes().size(), 1);
    EXPECT_EQ(state->notes().first().text, QStringLiteral("Call Ana"));
    EXPECT_FALSE(state->notes().first().meetingId.has_value());
    state->deleteNote(state->notes().first());
    EXPECT_TRUE(state->notes().isEmpty());

    // A note typed while nothing records is not kept for the next recording.
    state->addUserNote(QStringLiteral("late"));
    EXPECT_TRUE(state->pendingUserNotes().isEmpty());
}

TEST_F(AppStateTest, RecordStopAndProcessEndToEnd)
{
    placeTinyModels(kTimedSpeechModel);
    auto state = makeState();
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);

    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    ASSERT_TRUE(state->pendingMeetingId().has_value());
    const QUuid reserved = *state->pendingMeetingId();
    // A second start while recording is ignored.
    test::await(state->startRecording());
    EXPECT_EQ(state->pendingMeetingId(), reserved);

    state->addUserNote(QStringLiteral("  decision: ship it "));
    state->addNote(QStringLiteral("quick thought"));
    EXPECT_EQ(state->notes().first().meetingId, reserved);

    auto mic = speak(m_dir.path(), QStringLiteral("micfeed"), QStringLiteral("Let us plan the release."));
    auto sys = speak(m_dir.path(), QStringLiteral("spk"), QStringLiteral("The budget is approved."));
    ASSERT_TRUE(mic->waitForEnd());
    ASSERT_TRUE(sys->waitForEnd());
    // Both files hold all of the speech before the stop.
    ASSERT_TRUE(recordedUpTo(*state, std::chrono::steady_clock::now()));

    state->stopRecordingAndProcess();
    EXPECT_FALSE(state->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 240000));
    ASSERT_TRUE(test::waitUntil([&] { return state->activeProcessingTasks() == 0; }));
    EXPECT_EQ(state->processingStatus(), QString());

    ASSERT_FALSE(state->meetings().isEmpty());
    const Meeting& meeting = state->meetings().first();
    EXPECT_EQ(meeting.id, reserved);
    EXPECT_TRUE(
        QFile::exists(data() + QStringLiteral("/meetings/") + uuidText(reserved) + QStringLiteral(".json")));
    ASSERT_TRUE(meeting.audioFileURL.has_value());
    EXPECT_TRUE(meeting.audioFileURL->toLocalFile().endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(QFile::exists(meeting.audioFileURL->toLocalFile()));
    EXPECT_GT(meeting.duration, 1.0);
    ASSERT_EQ(meeting.userNotes.size(), 1);
    EXPECT_EQ(meeting.userNotes.first().text, QStringLiteral("decision: ship it"));
    EXPECT_FALSE(meeting.title.isEmpty());
    // Transcribed, labelled by speaker and summarised.
    ASSERT_FALSE(meeting.transcriptSegments.isEmpty());
    EXPECT_FALSE(meeting.speakers.isEmpty());
    double previousStart = -1;
    for (const TranscriptSegment& s : meeting.transcriptSegments) {
        EXPECT_GE(s.startTime, previousStart);
        EXPECT_TRUE(s.speakerId.has_value());
        previousStart = s.startTime;
    }
    EXPECT_TRUE(meeting.summary.has_value());
    // No model stays loaded after processing.
    EXPECT_FALSE(state->transcriptionService()->hasLoadedModel());
}

TEST_F(AppStateTest, ImportsAreProcessedOneAtATimeInOrder)
{
    placeTinyModels();
    auto state = makeState();
    QStringList sources;
    for (const QString& name : {QStringLiteral("Weekly Sync"), QStringLiteral("Design Review")}) {
        const QString wav = m_dir.path() + u'/' + name + QStringLiteral(".wav");
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-w"), wav, QStringLiteral("Hello team")});
        sources << wav;
    }
    // Each job's audio copy ends with the name of the file it was imported from.
    QStringList order;
    QObject::connect(state.get(), &AppState::meetingProcessed, state.get(), [&](const QString& id) {
        const Meeting m = state->meetingById(id);
        order << (m.audioFileURL ? m.audioFileURL->fileName().section(u'_', 1) : QString());
    });
    test::await(state->processImportedAudio(QUrl::fromLocalFile(sources[0])));
    test::await(state->processImportedAudio(QUrl::fromLocalFile(sources[1])));
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }, 240000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("Weekly Sync.wav"), QStringLiteral("Design Review.wav")}));
    EXPECT_EQ(state->meetings().size(), 2);
    // The newest meeting is at the head; the copies sit in the Documents folder.
    EXPECT_TRUE(state->meetings().first().audioFileURL->toLocalFile().startsWith(
        m_dir.path() + QStringLiteral("/Documents/")));
}

TEST_F(AppStateTest, QuitWhileRecordingSavesAnInterruptedMeeting)
{
    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    auto mic = speak(m_dir.path(), QStringLiteral("micfeed"), QStringLiteral("We are almost done."));
    ASSERT_TRUE(microphoneHolds(*state, 0.2));
    test::await(state->emergencyStop());
    EXPECT_FALSE(state->isRecording());
    ASSERT_EQ(state->meetings().size(), 1);
    const Meeting& m = state->meetings().first();
    EXPECT_TRUE(m.title.startsWith(QStringLiteral("Recording ")));
    EXPECT_TRUE(m.title.endsWith(QStringLiteral(" (interrupted)")));
    ASSERT_TRUE(m.audioFileURL.has_value());
    EXPECT_TRUE(QFile::exists(m.audioFileURL->toLocalFile()));
    EXPECT_TRUE(m.transcriptSegments.isEmpty());
    EXPECT_EQ(state->activeProcessingTasks(), 0);
}

TEST_F(AppStateTest, DeletingAMeetingClearsSelectionAndIndex)
{
    auto state = makeState();
    test::await(state->startRecording());
    // An interrupted recording is kept once audio has reached its file.
    ASSERT_TRUE(test::waitUntil([&] { return state->audioService()->recordedDuration() > 0.2; }, 20000));
    test::await(state->emergencyStop());
    ASSERT_EQ(state->meetings().size(), 1);
    const Meeting m = state->meetings().first();
    state->navigation()->setSelectedMeetingId(m.id);
    state->deleteMeeting(m);
    EXPECT_TRUE(state->meetings().isEmpty());
    EXPECT_FALSE(state->navigation()->selectedMeetingId().has_value());
    EXPECT_FALSE(
        QFile::exists(data() + QStringLiteral("/meetings/") + uuidText(m.id) + QStringLiteral(".json")));
    EXPECT_FALSE(QFile::exists(m.audioFileURL->toLocalFile()));
}

TEST_F(AppStateTest, TheAssistantGoesBeforeTheIndexAndTheIndexGoesWithTheState)
{
    auto state = makeState();
    const std::weak_ptr<RAGService> index = state->sharedRagService();
    ASSERT_EQ(index.lock().get(), state->ragService());
    bool indexAliveWhenAssistantWent = false;
    QObject::connect(state->orblyAgent(), &QObject::destroyed,
                     [&] { indexAliveWhenAssistantWent = !index.expired(); });
    state.reset();
    EXPECT_TRUE(indexAliveWhenAssistantWent);
    EXPECT_TRUE(index.expired());
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::optional<Meeting> meetingOnDisk(const QString& dataDirectory, const QUuid& id)
{
    const auto read = RecordJson::readMeetingFile(dataDirectory + QStringLiteral("/meetings/") +
                                                  uuidText(id) + QStringLiteral(".json"));
    return read ? std::optional<Meeting>(*read) : std::nullopt;
}

// Every file below a folder, relative to it, sorted, one a line; none for a missing folder.
std::string filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files.join(u'\n').toStdString();
}

} // namespace

// A state on a folder of its own keeps a meeting's recording, snapshots and file in that
// folder's parts, and deleting the meeting empties them; the user's data folder is untouched.
TEST_F(AppStateTest, RecordsSnapshotsAndDeletesInsideItsOwnDataFolder)
{
    const DataFolder folder(data());
    const QString userFolder = DataFolder::standard().root();
    ASSERT_FALSE(userFolder.isEmpty());
    ASSERT_FALSE(data().startsWith(userFolder));
    const std::string userFilesBefore = filesBelow(userFolder);

    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    const QUuid id = *state->pendingMeetingId();
    state->captureSnapshot();
    ASSERT_TRUE(
        test::waitUntil([&] { return state->screenSampler()->capturedScreenshots().size() == 1; }, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return state->audioService()->recordedDuration() > 0.2; }, 20000));
    test::await(state->emergencyStop());
    ASSERT_EQ(state->meetings().size(), 1);
    const Meeting meeting = state->meetings().first();
    ASSERT_EQ(meeting.id, id);

    QStringList meetingFiles;
    for (const std::optional<QUrl>& audio : {meeting.audioFileURL, meeting.microphoneAudioFileURL})
        if (audio)
            meetingFiles << audio->toLocalFile();
    ASSERT_FALSE(meetingFiles.isEmpty());
    for (const QString& audio : meetingFiles)
        EXPECT_EQ(QFileInfo(audio).absolutePath().toStdString(), folder.recordings().toStdString());
    ASSERT_EQ(meeting.screenshots.size(), 1);
    const QString shot = meeting.screenshots.first().imageFileURL.toLocalFile();
    EXPECT_EQ(QFileInfo(shot).absolutePath().toStdString(), folder.screenshots(id).toStdString());
    meetingFiles << shot << folder.meetings() + u'/' + uuidText(id) + QStringLiteral(".json");
    for (const QString& file : meetingFiles)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();

    state->deleteMeeting(meeting);
    for (const QString& file : meetingFiles)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(filesBelow(folder.recordings()), "");
    EXPECT_EQ(filesBelow(folder.meetings()), "");
    EXPECT_FALSE(QFileInfo::exists(folder.screenshots(id)));
    EXPECT_EQ(filesBelow(userFolder), userFilesBefore);
}

// A quit while the computer's sound and the microphone record: the interrupted meeting keeps
// the microphone's own file, every file of the recording belongs to it, and the next start
// mixes the microphone in where it began.
TEST_F(AppStateTest, QuitWhileRecordingKeepsTheMicrophoneForTheNextStartToMix)
{
    const test::SoundCardClock clock({QStringLiteral("spk"), QStringLiteral("micfeed")},
                                     {QStringLiteral("spk.monitor"), QStringLiteral("vmic")});
    const QString systemTone = test::makeTone(m_dir.path(), QStringLiteral("system"), 3.0, 440);
    const QString voiceTone = test::makeTone(m_dir.path(), QStringLiteral("voice"), 3.0, 660);
    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    const QUuid id = *state->pendingMeetingId();
    AudioRecordingService* audio = state->audioService();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto p = audio->captureProgress();
            return p.system.seconds() > 0 && p.microphone.seconds() > 0;
        },
        30000));
    test::Playback system(systemTone, QStringLiteral("spk"));
    test::Playback voice(voiceTone, QStringLiteral("micfeed"));
    ASSERT_TRUE(voice.waitForEnd());
    ASSERT_TRUE(system.waitForEnd());
    ASSERT_TRUE(test::waitUntil([&] { return audio->captureProgress().microphone.seconds() > 3.0; }, 30000));
    test::await(state->emergencyStop());

    const auto interrupted = meetingOnDisk(data(), id);
    ASSERT_TRUE(interrupted.has_value());
    ASSERT_TRUE(interrupted->audioFileURL && interrupted->microphoneAudioFileURL);
    EXPECT_TRUE(interrupted->audioFileURL->fileName().startsWith(QStringLiteral(".tmp_sys_")));
    EXPECT_TRUE(interrupted->microphoneAudioFileURL->fileName().startsWith(QStringLiteral(".tmp_mic_")));
    // Its length is that of the files, read once the stop has written the last of the sound.
    EXPECT_EQ(interrupted->duration, audio->recordedDuration());
    const QDir recordings(data() + QStringLiteral("/recordings"));
    QStringList referenced{interrupted->audioFileURL->fileName(),
                           interrupted->microphoneAudioFileURL->fileName()};
    referenced.sort();
    EXPECT_EQ(recordings.entryList(QDir::Files | QDir::Hidden, QDir::Name), referenced)
        << "a file of the recording belongs to no meeting";

    state.reset();
    state = makeState();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const Meeting listed = state->meetingById(uuidText(id));
            return !listed.id.isNull() && !listed.microphoneAudioFileURL;
        },
        60000));
    const auto mixed = meetingOnDisk(data(), id);
    ASSERT_TRUE(mixed.has_value());
    EXPECT_FALSE(mixed->microphoneAudioFileURL);
    EXPECT_TRUE(mixed->title.endsWith(QStringLiteral(" (interrupted)")));
    ASSERT_TRUE(mixed->audioFileURL);
    EXPECT_EQ(recordings.entryList(QDir::Files | QDir::Hidden), QStringList{mixed->audioFileURL->fileName()});
    EXPECT_TRUE(mixed->audioFileURL->fileName().startsWith(QStringLiteral("meeting_")));
    const auto sound = decodeAudioFile(mixed->audioFileURL->toLocalFile());
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->seconds(), mixed->duration, 0.1);
    // Each tone at its loudest over a quarter of a second.
    auto loudest = [&](double frequencyHz) {
        double peak = 0;
        for (double at = 0; at + 0.25 <= sound->seconds(); at += 0.25)
            peak = std::max(peak, test::toneAmplitude(*sound, frequencyHz, at, at + 0.25));
        return peak;
    };
    EXPECT_GT(loudest(660), 0.1) << "the voice is not in the mix";
    EXPECT_GT(loudest(440), 0.1);

    state->deleteMeetingById(uuidText(id));
    EXPECT_TRUE(recordings.entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Two runs on one data folder (however the second got past the one-run guard): the second
// one's start takes neither the first one's running recording nor an import copy still held by
// its writer for what a crash left. Its recovery makes no meeting and removes only the copy that
// nobody holds, and the first one's stop keeps all of its sound.
TEST_F(AppStateTest, ASecondStartLeavesTheFilesOfALiveRunAlone)
{
    const QString tone = test::makeTone(m_dir.path(), QStringLiteral("tone"), 2.0, 440);
    // Another pitch for the microphone: two tones of one pitch can cancel out in the mix.
    const QString voiceTone = test::makeTone(m_dir.path(), QStringLiteral("voice"), 2.0, 660);
    auto first = makeState();
    test::await(first->startRecording());
    ASSERT_TRUE(first->isRecording());
    const QUuid id = *first->pendingMeetingId();
    test::Playback system(tone, QStringLiteral("spk"));
    test::Playback voice(voiceTone, QStringLiteral("micfeed"));
    ASSERT_TRUE(system.waitForEnd());
    ASSERT_TRUE(voice.waitForEnd());
    ASSERT_TRUE(recordedUpTo(*first, std::chrono::steady_clock::now()));

    // An import's copy as the import holds it until it has its name, and one that a killed run
    // left.
    const QDir documents(m_dir.path() + QStringLiteral("/Documents"));
    ASSERT_TRUE(documents.mkpath(QStringLiteral(".")));
    const QString live = documents.filePath(u'.' + uuidText(QUuid::createUuid()) + QStringLiteral(".part"));
    const QString left = documents.filePath(u'.' + uuidText(QUuid::createUuid()) + QStringLiteral(".part"));
    const std::atomic<bool> noStop{false};
    FileHold copying;
    ASSERT_TRUE(importing::copyChosenFile(tone, live, noStop, &copying).ok);
    ASSERT_TRUE(importing::copyChosenFile(tone, left, noStop).ok);
    const auto partialCopies = [&] {
        return documents.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    };
    const QDir recordings(data() + QStringLiteral("/recordings"));
    const QStringList working = recordings.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(working.size(), 2) << working.join(u' ').toStdString();

    auto second = makeState();
    EXPECT_TRUE(second->meetings().isEmpty()) << "the second start took the live files for a crash's";
    runQueuedWork();
    EXPECT_EQ(recordings.entryList(QDir::Files | QDir::Hidden, QDir::Name), working);
    EXPECT_EQ(partialCopies(), QStringList{QFileInfo(live).fileName()})
        << "the held copy went, or the other stayed";
    second.reset();
    copying.release();

    first->stopRecordingAndProcess();
    ASSERT_TRUE(test::waitUntil([&] { return !first->isStopping(); }, 60000));
    const auto stopped = meetingOnDisk(data(), id);
    ASSERT_TRUE(stopped && stopped->audioFileURL);
    const auto sound = decodeAudioFile(stopped->audioFileURL->toLocalFile());
    ASSERT_TRUE(sound);
    EXPECT_GE(sound->seconds(), 2.0);
    EXPECT_NEAR(sound->seconds(), first->audioService()->recordedDuration(), 0.1);
    EXPECT_GT(test::peakWindowRms(sound->samples, sound->channels, 4800), 0.05) << "the tone is not in it";
}

// The sound server goes away for good during a recording: the recording is stopped and its
// meeting kept with what was recorded, and the screens say why.
TEST_F(AppStateTest, ASoundServerThatGoesForGoodStopsTheRecordingAndKeepsTheMeeting)
{
    test::PrivatePulseServer server(
        {QStringLiteral("module-null-sink sink_name=spk"),
         QStringLiteral("module-null-sink sink_name=micfeed"),
         QStringLiteral("module-remap-source source_name=vmic master=micfeed.monitor")});
    ASSERT_TRUE(server.ready());
    m_audioTimings.serverReturnInterval = std::chrono::milliseconds(50);
    m_audioTimings.serverReturnLimit = std::chrono::milliseconds(300);
    AppState::Environment env =
        test::testEnvironment(m_settings.get(), data(), m_dir.path() + QStringLiteral("/Documents"),
                              &m_windows, &m_notifications, 10);
    env.audioTimings = m_audioTimings;
    env.soundServerAddress = server.address();
    AppState state(env);
    test::await(state.startRecording());
    ASSERT_TRUE(state.isRecording());
    const QUuid id = *state.pendingMeetingId();
    {
        test::Playback voice(test::makeTone(m_dir.path(), QStringLiteral("voice"), 1.0, 660),
                             QStringLiteral("micfeed"), server.address());
        ASSERT_TRUE(voice.waitForEnd());
    }
    ASSERT_TRUE(microphoneHolds(state, 0.5));

    server.stop();
    ASSERT_TRUE(test::waitUntil([&] { return !state.isRecording() && !state.isStopping(); }, 60000));
    EXPECT_EQ(state.recordingErrorMessage(), AudioRecordingError::soundServerLost().errorDescription());
    const auto kept = meetingOnDisk(data(), id);
    ASSERT_TRUE(kept && kept->audioFileURL);
    const auto sound = decodeAudioFile(kept->audioFileURL->toLocalFile());
    ASSERT_TRUE(sound);
    EXPECT_GE(sound->seconds(), 0.5);
    EXPECT_NEAR(kept->duration, state.audioService()->recordedDuration(), 0.1);
}

// The stop writes the meeting at once, marked as not yet processed, and gives it the length of
// its file once the stop has written the last of the sound.
TEST_F(AppStateTest, StopWritesTheMeetingAtOnceWithItsFinalLength)
{
    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    const QUuid id = *state->pendingMeetingId();
    auto mic = speak(m_dir.path(), QStringLiteral("micfeed"), QStringLiteral("Stop right after this."));
    ASSERT_TRUE(microphoneHolds(*state, 0.2));

    state->stopRecordingAndProcess();
    ASSERT_TRUE(state->isStopping());
    const auto written = meetingOnDisk(data(), id);
    ASSERT_TRUE(written.has_value()) << "on disk before the stop has finished";
    EXPECT_TRUE(written->needsProcessing);
    EXPECT_TRUE(written->title.startsWith(QStringLiteral("Meeting — ")));
    ASSERT_TRUE(written->audioFileURL.has_value());
    ASSERT_EQ(state->meetings().size(), 1);

    ASSERT_TRUE(test::waitUntil([&] { return !state->isStopping(); }, 60000));
    const auto stopped = meetingOnDisk(data(), id);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->duration, state->audioService()->recordedDuration());
    EXPECT_GE(stopped->duration, written->duration);
    const auto reader = AudioFileReader::open(stopped->audioFileURL->toLocalFile());
    ASSERT_TRUE(reader);
    EXPECT_NEAR(stopped->duration, reader->info().declaredDurationSeconds, 0.1);
}

// The application delegate's table with a sound server: while recording, while a stop is
// under way and with a quit already pending, the quit waits for that work and then ends.
struct QuitCase
{
    const char* name;
    bool stopFirst;  // the user pressed Stop just before quitting
    bool askTwice;   // a second quit arrives while the first is pending
    bool sessionEnd; // the session ends: no later reply is possible, the work is done in place
};

class AppStateQuitTest : public AppStateTest, public ::testing::WithParamInterface<QuitCase>
{
};

TEST_P(AppStateQuitTest, QuitFinishesTheRecordingFirst)
{
    const QuitCase& row = GetParam();
    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    const QUuid id = *state->pendingMeetingId();
    auto mic = speak(m_dir.path(), QStringLiteral("micfeed"), QStringLiteral("Quitting in a moment."));
    ASSERT_TRUE(microphoneHolds(*state, 0.2));
    if (row.stopFirst)
        state->stopRecordingAndProcess();

    int terminations = 0;
    std::optional<Meeting> atTermination;
    AppDelegate delegate([&] {
        ++terminations;
        atTermination = meetingOnDisk(data(), id);
    });
    delegate.setAppState(state.get());
    QSignalSpy ready(&delegate, &AppDelegate::readyToTerminate);
    if (row.sessionEnd) {
        delegate.finishBeforeExit();
        EXPECT_FALSE(state->hasWorkBeforeQuit()) << "the work is done when the session's request returns";
        EXPECT_TRUE(meetingOnDisk(data(), id).has_value());
    } else {
        EXPECT_FALSE(delegate.applicationShouldTerminate());
    }
    if (row.askTwice) {
        EXPECT_FALSE(delegate.applicationShouldTerminate());
    }
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }, 60000));
    // A second end would come with the work queued along with the first, once nothing is left
    // to finish.
    ASSERT_TRUE(test::waitUntil([&] { return !state->hasWorkBeforeQuit(); }, 60000));
    runQueuedWork();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(delegate.isTerminating());
    EXPECT_FALSE(state->hasWorkBeforeQuit());
    ASSERT_TRUE(atTermination.has_value()) << "the meeting is on disk when the application ends";
    ASSERT_TRUE(atTermination->audioFileURL.has_value());
    EXPECT_TRUE(QFile::exists(atTermination->audioFileURL->toLocalFile()));
    if (row.stopFirst) {
        // The finished file, waiting for the next start's processing.
        EXPECT_TRUE(atTermination->needsProcessing);
        EXPECT_EQ(atTermination->duration, state->audioService()->recordedDuration());
    } else {
        EXPECT_TRUE(atTermination->title.endsWith(QStringLiteral(" (interrupted)")));
        EXPECT_FALSE(atTermination->needsProcessing);
    }
}

INSTANTIATE_TEST_SUITE_P(States, AppStateQuitTest,
                         ::testing::Values(QuitCase{"Recording", false, false, false},
                                           QuitCase{"StopInFlight", true, false, false},
                                           QuitCase{"QuitPending", false, true, false},
                                           QuitCase{"QuitPendingDuringStop", true, true, false},
                                           QuitCase{"SessionEnds", false, false, true},
                                           QuitCase{"SessionEndsDuringStop", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Notification actions that need a recorder: RECORD_NOW starts a recording without screen
// sampling, STOP_RECORDING stops and queues it, KEEP_RECORDING changes nothing.
TEST_F(AppStateTest, NotificationActionsWhileRecording)
{
    auto state = makeState();
    NotificationDelegate& delegate = NotificationDelegate::shared();
    delegate.setAppState(state.get());
    delegate.didReceive(MeetingDetectionService::meetingDetectedIdentifier(), QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(test::waitUntil([&] { return state->isRecording(); }, 30000));
    EXPECT_FALSE(state->screenSampler()->isCapturing());

    delegate.didReceive(MeetingDetectionService::meetingEndedIdentifier(), QStringLiteral("KEEP_RECORDING"));
    EXPECT_TRUE(state->isRecording());
    delegate.didReceive(MeetingDetectionService::meetingEndedIdentifier(), QStringLiteral("STOP_RECORDING"));
    EXPECT_FALSE(state->isRecording());
    ASSERT_EQ(state->meetings().size(), 1);
    EXPECT_TRUE(state->meetings().first().needsProcessing);
    ASSERT_TRUE(test::waitUntil([&] { return !state->isStopping(); }, 60000));
    delegate.setAppState(nullptr);
}

// Snapshots while recording: two in the same second get two files, a failed write lists
// nothing, and sampling started later keeps them and counts from the recording's start.
TEST_F(AppStateTest, SnapshotsAndLateScreenSampling)
{
    // A start that takes a while, as with a headset's settling pause: the screenshots still
    // count from the moment the recording's own clock does.
    m_audioTimings.keepAliveSettle = std::chrono::milliseconds(300);
    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    ScreenSamplerService* sampler = state->screenSampler();

    state->captureSnapshot();
    state->captureSnapshot();
    ASSERT_TRUE(test::waitUntil([&] { return sampler->capturedScreenshots().size() == 2; }, 30000));
    const QList<MeetingScreenshot> shots = sampler->capturedScreenshots();
    EXPECT_NE(shots[0].imageFileURL, shots[1].imageFileURL);
    for (const MeetingScreenshot& shot : shots)
        EXPECT_FALSE(QImage(shot.imageFileURL.toLocalFile()).isNull())
            << shot.imageFileURL.toString().toStdString();

    // The folder cannot take files (a file holds its name): the snapshot is not listed.
    const QString folder = state->screenshotsDirectory(*state->pendingMeetingId());
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".kept")));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    {
        test::LogCapture logs;
        state->captureSnapshot();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return logs.contains(QStringLiteral("[AppState] Snapshot could not be saved in ") + folder);
            },
            30000));
    }
    EXPECT_EQ(sampler->capturedScreenshots().size(), 2);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".kept"), folder));

    // Sampling chosen a while into the recording: a timestamp counted from the sampling's own
    // start would lie well before it.
    ASSERT_TRUE(test::waitUntil([&] { return state->audioService()->recordingDuration() >= 1.0; }, 30000));
    const double startedAt = state->audioService()->recordingDuration();
    ScreenCapture capture;
    const auto display = capture.primaryDisplay();
    ASSERT_TRUE(display.has_value());
    state->startScreenCapture(CaptureFilter::forDisplay(*display));
    EXPECT_EQ(sampler->capturedScreenshots().size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return sampler->capturedScreenshots().size() >= 3; }, 60000));
    EXPECT_GE(sampler->capturedScreenshots()[2].timestamp, startedAt);

    const QUuid id = *state->pendingMeetingId();
    state->stopRecordingAndProcess();
    const auto written = meetingOnDisk(data(), id);
    ASSERT_TRUE(written.has_value());
    EXPECT_GE(written->screenshots.size(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return !state->isStopping(); }, 60000));
}

namespace {

// A state whose screenshots come from a private X server, painted by the test and held by it
// when it needs a capture to wait.
class AppStateScreenTest : public AppStateTest
{
protected:
    static void SetUpTestSuite() { s_x11 = new X11TestSession(false); }
    static void TearDownTestSuite()
    {
        delete s_x11;
        s_x11 = nullptr;
    }
    void SetUp() override
    {
        AppStateTest::SetUp();
        if (!s_x11->ok())
            FAIL() << s_x11->error().toStdString();
        m_screenCapture = std::make_shared<ScreenCapture>(s_x11->displayName());
        ASSERT_TRUE(m_screenCapture->isConnected());
        m_screen = s_x11->createWindow({.title = QStringLiteral("screen"),
                                        .geometry = QRect(0, 0, 1920, 1080),
                                        .overrideRedirect = true,
                                        .colour = 0x204060});
        // Every change on the screen is sampled at once.
        m_samplerTimings.minimumSpacing = std::chrono::milliseconds(0);
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        if (m_screen)
            s_x11->destroyWindow(m_screen);
    }
    CaptureFilter display() const { return CaptureFilter::forDisplay(*m_screenCapture->primaryDisplay()); }
    void paint(quint32 colour) { s_x11->setColour(m_screen, colour); }
    // Holds the server for the test's connection alone: every capture waits until release().
    struct ServerGrab
    {
        ServerGrab()
        {
            xcb_grab_server(s_x11->connection());
            s_x11->sync(); // in force before anything else is asked of the server
        }
        ~ServerGrab() { release(); }
        void release()
        {
            if (!std::exchange(held, false))
                return;
            xcb_ungrab_server(s_x11->connection());
            s_x11->sync();
        }
        bool held = true;
    };

    static X11TestSession* s_x11;
    xcb_window_t m_screen = 0;
};
X11TestSession* AppStateScreenTest::s_x11 = nullptr;

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

struct ScreenshotCase
{
    const char* name;
    bool sampling; // the screen is sampled; otherwise snapshots are of the whole display
};

class AppStatePauseTest : public AppStateScreenTest, public ::testing::WithParamInterface<ScreenshotCase>
{
};

} // namespace

// The moment the recording's sound file begins: its first captured frame (of either track in
// system-sound mode, as the mix places them).
std::optional<std::chrono::steady_clock::time_point> soundBegan(const AudioRecordingService& audio)
{
    const AudioRecordingService::CaptureProgress progress = audio.captureProgress();
    std::optional<std::chrono::steady_clock::time_point> first = progress.system.firstCapture;
    if (progress.microphone.firstCapture && (!first || *progress.microphone.firstCapture < *first))
        first = progress.microphone.firstCapture;
    return first;
}

// A pause of the recording: nothing is sampled while it lasts, a snapshot asked for is taken
// at the paused position, and the screenshots after it are stamped in the recording's time,
// the pause left out, as the sound file and so the transcript are. That time begins with the
// file's first frame, which the sources deliver a while after the start was asked for.
TEST_P(AppStatePauseTest, ScreenshotTimesLeaveThePauseOut)
{
    using Clock = std::chrono::steady_clock;
    const ScreenshotCase& row = GetParam();
    auto state = makeState();
    ScreenSamplerService* sampler = state->screenSampler();
    test::await(state->startRecording(row.sampling ? std::optional<CaptureFilter>(display()) : std::nullopt));
    ASSERT_TRUE(state->isRecording());
    EXPECT_EQ(sampler->isCapturing(), row.sampling);
    const QUuid id = *state->pendingMeetingId();
    ASSERT_TRUE(test::waitUntil([&] { return state->audioService()->recordedDuration() >= 0.3; }, 30000));
    if (row.sampling) {
        ASSERT_TRUE(test::waitUntil([&] { return sampler->capturedScreenshotCount() == 1; }, 30000));
    }
    const std::optional<Clock::time_point> began = soundBegan(*state->audioService());
    ASSERT_TRUE(began.has_value());

    const Clock::time_point beforePause = Clock::now();
    state->audioService()->setIsPaused(true);
    const Clock::time_point afterPause = Clock::now();
    paint(0xffffff);
    const int atPause = sampler->capturedScreenshotCount();
    state->captureSnapshot();
    ASSERT_TRUE(test::waitUntil([&] { return sampler->capturedScreenshotCount() == atPause + 1; }, 30000));
    const MeetingScreenshot pausedSnap = sampler->capturedScreenshots().last();
    EXPECT_GE(pausedSnap.timestamp, secondsBetween(*began, beforePause));
    EXPECT_LE(pausedSnap.timestamp, secondsBetween(*began, afterPause));

    // The pause lasts twenty turns of a sampling loop: the recording's own while it samples,
    // otherwise one of the test's on a clock that runs.
    ScreenSamplerService reference(m_screenCapture, m_samplerTimings);
    QTemporaryDir referenceFolder;
    ScreenSamplerService* turning = sampler;
    if (!row.sampling) {
        reference.start(display(), referenceFolder.path(), std::make_shared<RecordingClock>(Clock::now()));
        turning = &reference;
    }
    QSignalSpy turns(turning, &ScreenSamplerService::samplingPassFinished);
    ASSERT_TRUE(test::waitUntil([&] { return turns.count() >= 20; }, 60000));
    if (!row.sampling)
        reference.stop();
    EXPECT_EQ(sampler->capturedScreenshotCount(), atPause + 1) << "nothing is sampled while paused";

    const Clock::time_point beforeResume = Clock::now();
    state->audioService()->setIsPaused(false);
    const double pausedAtLeast = secondsBetween(afterPause, beforeResume);
    state->captureSnapshot();
    // The snapshot, and the change on the screen when it is sampled.
    const int expected = atPause + 2 + (row.sampling ? 1 : 0);
    ASSERT_TRUE(test::waitUntil([&] { return sampler->capturedScreenshotCount() == expected; }, 30000));
    const Clock::time_point seen = Clock::now();
    const QList<MeetingScreenshot> shots = sampler->capturedScreenshots();
    for (qsizetype i = atPause + 1; i < shots.size(); ++i) {
        SCOPED_TRACE(shots[i].imageFileURL.fileName().toStdString());
        EXPECT_GE(shots[i].timestamp, pausedSnap.timestamp);
        EXPECT_LE(shots[i].timestamp, secondsBetween(*began, seen) - pausedAtLeast);
    }

    state->stopRecordingAndProcess();
    ASSERT_TRUE(test::waitUntil([&] { return !state->isStopping(); }, 60000));
    const auto stored = meetingOnDisk(data(), id);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->screenshots.size(), shots.size());
    for (qsizetype i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(stored->screenshots[i].timestamp, shots[i].timestamp);
        EXPECT_EQ(stored->screenshots[i].imageFileURL, shots[i].imageFileURL);
    }
}

INSTANTIATE_TEST_SUITE_P(Screenshots, AppStatePauseTest,
                         ::testing::Values(ScreenshotCase{"Sampled", true},
                                           ScreenshotCase{"FullScreen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct SnapshotAtStopCase
{
    const char* name;
    bool sampling;
    bool quit; // the stop of a quit (interrupted meeting) rather than the Stop button
};

class AppStateSnapshotAtStopTest : public AppStateScreenTest,
                                   public ::testing::WithParamInterface<SnapshotAtStopCase>
{
};

} // namespace

// A snapshot still being taken when the recording stops belongs to the meeting: the stop
// waits for it, and every picture in the meeting's folder is listed by the meeting.
TEST_P(AppStateSnapshotAtStopTest, ASnapshotBeingTakenJoinsTheMeeting)
{
    const SnapshotAtStopCase& row = GetParam();
    auto state = makeState();
    test::await(state->startRecording(row.sampling ? std::optional<CaptureFilter>(display()) : std::nullopt));
    ASSERT_TRUE(state->isRecording());
    const QUuid id = *state->pendingMeetingId();
    ASSERT_TRUE(test::waitUntil([&] { return state->audioService()->recordedDuration() >= 0.3; }, 30000));
    if (row.sampling) {
        ASSERT_TRUE(
            test::waitUntil([&] { return state->screenSampler()->capturedScreenshotCount() == 1; }, 30000));
    }
    const QString folder = state->screenshotsDirectory(id);

    ServerGrab grab; // the snapshot cannot finish before the stop
    state->captureSnapshot();
    if (row.quit) {
        QCoro::Task<> stopping = state->emergencyStop();
        grab.release();
        test::await(std::move(stopping));
    } else {
        state->stopRecordingAndProcess();
        EXPECT_TRUE(state->isStopping());
        grab.release();
        ASSERT_TRUE(test::waitUntil([&] { return !state->isStopping(); }, 60000));
    }
    EXPECT_FALSE(state->isRecording());

    const auto stored = meetingOnDisk(data(), id);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(state->meetings().size(), 1);
    QStringList listed;
    for (const MeetingScreenshot& shot : stored->screenshots) {
        EXPECT_EQ(QFileInfo(shot.imageFileURL.toLocalFile()).absolutePath(), folder);
        listed << shot.imageFileURL.fileName();
    }
    EXPECT_EQ(state->meetings().first().screenshots.size(), stored->screenshots.size());
    EXPECT_EQ(listed.size(), row.sampling ? 2 : 1) << listed.join(u' ').toStdString();
    EXPECT_EQ(std::count_if(listed.cbegin(), listed.cend(),
                            [](const QString& name) { return name.startsWith(QStringLiteral("snap_")); }),
              1);
    listed.sort();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name), listed);
}

INSTANTIATE_TEST_SUITE_P(Stops, AppStateSnapshotAtStopTest,
                         ::testing::Values(SnapshotAtStopCase{"SampledAtStop", true, false},
                                           SnapshotAtStopCase{"FullScreenAtStop", false, false},
                                           SnapshotAtStopCase{"SampledAtQuit", true, true},
                                           SnapshotAtStopCase{"FullScreenAtQuit", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing the main window of a running application: with a recording the interrupted
// meeting is saved and the application then ends; idle, it ends at once.
TEST_F(AppStateTest, ClosingTheWindowEndsTheApplication)
{
    for (bool recording : {false, true}) {
        SCOPED_TRACE(recording);
        QDir(data()).removeRecursively();
        auto state = makeState();
        if (recording) {
            test::await(state->startRecording());
            auto mic =
                speak(m_dir.path(), QStringLiteral("micfeed"), QStringLiteral("Closing the window now."));
            ASSERT_TRUE(microphoneHolds(*state, 0.2));
        }
        ASSERT_EQ(state->isRecording(), recording);
        AppDelegate delegate([] { QCoreApplication::quit(); });
        delegate.setAppState(state.get());
        // As in the application: closing the window alone never quits.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QWindow window;
        WindowCloseGuard guard(delegate);
        window.installEventFilter(&guard);
        window.show();
        QTimer::singleShot(0, &window, [&] { window.close(); });
        // Ends a run that would never end, so the failure shows instead of a hung test.
        QTimer hung;
        hung.setSingleShot(true);
        QObject::connect(&hung, &QTimer::timeout, qApp, [] { QCoreApplication::exit(3); });
        hung.start(120000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        QGuiApplication::setQuitOnLastWindowClosed(true);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(state->isRecording());
        EXPECT_EQ(state->meetings().size(), recording ? 1 : 0);
        if (recording) {
            EXPECT_TRUE(state->meetings().first().title.endsWith(QStringLiteral(" (interrupted)")));
        }
    }
}

// Killed during processing: the next start lists the meeting and processes it.
TEST_F(AppStateTest, KilledDuringProcessingIsProcessedAtTheNextStart)
{
    const QString shared = m_dir.path() + QStringLiteral("/killed-run");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVINTA_KILL_TEST_DATA"), shared);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=AppStateTest.DISABLED_RecordStopAndWaitInProcessing")});
    ASSERT_TRUE(child.waitForStarted());
    QString id;
    while (id.isEmpty() && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("PROCESSING ")))
                id = line.mid(11);
        }
    }
    ASSERT_FALSE(id.isEmpty()) << "the child reached processing";
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    const auto meetingId = parseUuidText(id);
    ASSERT_TRUE(meetingId.has_value());
    const auto left = meetingOnDisk(shared, *meetingId);
    ASSERT_TRUE(left.has_value());
    EXPECT_TRUE(left->needsProcessing);

    placeTinyModels();
    auto state = makeState(shared);
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);
    ASSERT_EQ(state->meetings().size(), 1);
    EXPECT_EQ(state->meetings().first().id, *meetingId);
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 240000));
    EXPECT_EQ(processed.first().first().toString(), id);
    const auto done = meetingOnDisk(shared, *meetingId);
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(done->needsProcessing);
    EXPECT_FALSE(fileBytes(shared + QStringLiteral("/meetings/") + id + QStringLiteral(".json"))
                     .contains("needsProcessing"));
}

// The child of the kill test: records, stops and stays in processing (a pause that does not
// end) until it is killed.
TEST_F(AppStateTest, DISABLED_RecordStopAndWaitInProcessing)
{
    const QString shared = qEnvironmentVariable("CORVINTA_KILL_TEST_DATA");
    ASSERT_FALSE(shared.isEmpty());
    placeTinyModels();
    auto state = makeState(shared, 24 * 3600 * 1000);
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    const QUuid id = *state->pendingMeetingId();
    auto mic =
        speak(m_dir.path(), QStringLiteral("micfeed"), QStringLiteral("Good morning, this is the plan."));
    ASSERT_TRUE(microphoneHolds(*state, 0.2));
    state->stopRecordingAndProcess();
    ASSERT_TRUE(test::waitUntil(
        [&] { return state->processingStatus() == QStringLiteral("Identifying speakers…"); }, 240000));
    std::printf("PROCESSING %s\n", qPrintable(uuidText(id)));
    std::fflush(stdout);
    test::waitUntil([] { return false; }, 600000);
}
