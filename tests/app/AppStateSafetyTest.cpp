// What a recording keeps through a crash, a kill, a power cut or a quit: what was left becomes a
// meeting again at the next start (mixed, measured, listed and processed), and no recording
// begins once a quit is decided.
#include "AppDelegates.h"
#include "AppState.h"
#include "AppStateTestSupport.h"
#include "AudioFileReader.h"
#include "AudioFileTools.h"
#include "AudioRecordingService.h"
#include "AudioTestTools.h"
#include "CafFileWriter.h"
#include "ModelManager.h"
#include "NotificationCenter.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "RecordingFiles.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SharedSoundServer.h"
#include "SummarizationService.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace corvinta;
using namespace corvinta::test;

namespace {

const QString kStampA = QStringLiteral("2026-12-15T09-05-07Z");
const QString kStampB = QStringLiteral("2026-12-15T11-30-00Z");
const QString kStampC = QStringLiteral("2026-12-15T14-00-00Z");

// A finished CAF file of a 440 Hz tone, as the recorder writes its tracks.
void writeTone(const QString& path, double seconds, int rateHz, int channels)
{
    QString error;
    auto writer = CafFileWriter::create(path, rateHz, channels, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    const int64_t frames = int64_t(seconds * rateHz);
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i * channels + c)] =
                0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rateHz));
    ASSERT_TRUE(writer->write(samples.data(), frames));
    ASSERT_TRUE(writer->finish());
}

class RecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::sharedSoundServerRuns());
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        SettingsKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
    }
    std::unique_ptr<AppState> makeState(const QString& dataDirectory)
    {
        return std::make_unique<AppState>(testEnvironment(m_settings.get(), dataDirectory,
                                                          m_dir.path() + QStringLiteral("/Documents"),
                                                          &m_windows, &m_notifications));
    }
    QString data() const { return m_dir.path() + QStringLiteral("/Corvinta"); }
    QString recordings() const { return data() + QStringLiteral("/recordings"); }
    QStringList recordingFiles() const
    {
        return QDir(recordings()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    X11WindowSource m_windows;
    NotificationCenter m_notifications;
};

const Meeting* meetingWithAudio(const QList<Meeting>& meetings, const QString& fileName)
{
    for (const Meeting& m : meetings)
        if (m.audioFileURL && QFileInfo(m.audioFileURL->toLocalFile()).fileName() == fileName)
            return &m;
    return nullptr;
}

} // namespace

TEST_F(RecoveryTest, RecordingsNoMeetingNamesBecomeInterruptedMeetings)
{
    QDir().mkpath(recordings());
    // A recording of the computer's sound killed before its stop: both working files.
    writeTone(recordings() + u'/' + recordingfiles::systemWorkingFileName(kStampA), 3.0, 48000, 2);
    writeTone(recordings() + u'/' + recordingfiles::microphoneWorkingFileName(kStampA), 3.0, 16000, 1);
    // A microphone recording killed before its stop: its final name.
    writeTone(recordings() + u'/' + recordingfiles::finalFileName(kStampB, false), 2.0, 16000, 1);
    // A recording that an unreadable meeting file names stays that meeting's.
    writeTone(recordings() + u'/' + recordingfiles::systemWorkingFileName(kStampC), 1.0, 48000, 2);
    QDir().mkpath(data() + QStringLiteral("/meetings"));
    {
        QFile broken(data() + QStringLiteral("/meetings/broken.json"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArrayLiteral("{\"audioFileURL\": \"file:///x/recordings/.tmp_sys_") +
                     kStampC.toUtf8() + QByteArrayLiteral(".caf\", \"title\": "));
    }

    placeTinyModels();
    LogCapture logs;
    auto state = makeState(data());
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);
    ASSERT_EQ(state->meetings().size(), 2);
    for (const Meeting& m : state->meetings()) {
        EXPECT_TRUE(m.title.startsWith(QStringLiteral("Recording "))) << m.title.toStdString();
        EXPECT_TRUE(m.title.endsWith(QStringLiteral(" (interrupted)"))) << m.title.toStdString();
        EXPECT_TRUE(m.needsProcessing);
        // On disk at once: a second crash before processing loses nothing either.
        const auto onDisk = RecordJson::readMeetingFile(data() + QStringLiteral("/meetings/") +
                                                        uuidText(m.id) + QStringLiteral(".json"));
        ASSERT_TRUE(onDisk) << m.title.toStdString();
    }
    const Meeting* a = meetingWithAudio(state->meetings(), recordingfiles::systemWorkingFileName(kStampA));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->date, recordingfiles::startTimeOf(kStampA));
    ASSERT_TRUE(a->microphoneAudioFileURL);
    const QUuid idA = a->id;
    const Meeting* b = meetingWithAudio(state->meetings(), recordingfiles::finalFileName(kStampB, false));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->microphoneAudioFileURL);
    const QUuid idB = b->id;

    ASSERT_TRUE(waitUntil([&] { return processed.count() == 2; }, 240000)) << "both are processed";
    const auto byId = [&](const QUuid& id) {
        for (const Meeting& m : state->meetings())
            if (m.id == id)
                return m;
        return Meeting();
    };
    const Meeting mixed = byId(idA);
    ASSERT_TRUE(mixed.audioFileURL);
    EXPECT_EQ(QFileInfo(mixed.audioFileURL->toLocalFile()).fileName(),
              recordingfiles::finalFileName(kStampA, true));
    EXPECT_FALSE(mixed.microphoneAudioFileURL);
    EXPECT_FALSE(mixed.needsProcessing);
    EXPECT_NEAR(mixed.duration, 3.0, 0.1) << "the length of the sound kept";
    const auto decoded = decodeAudioFile(mixed.audioFileURL->toLocalFile());
    ASSERT_TRUE(decoded);
    EXPECT_GE(decoded->seconds(), 2.9);
    EXPECT_NEAR(byId(idB).duration, 2.0, 0.1);
    EXPECT_EQ(recordingFiles(), (QStringList{recordingfiles::systemWorkingFileName(kStampC),
                                             recordingfiles::finalFileName(kStampA, true),
                                             recordingfiles::finalFileName(kStampB, false)}));

    // Deleted, it stays deleted: nothing of it is left to bring it back.
    for (const Meeting& m : state->meetings())
        if (m.id == idA) {
            state->deleteMeeting(m);
            break;
        }
    state.reset();
    auto again = makeState(data());
    ASSERT_EQ(again->meetings().size(), 1);
    EXPECT_EQ(again->meetings().first().id, idB);
    EXPECT_FALSE(again->meetings().first().needsProcessing);
    EXPECT_EQ(recordingFiles(), (QStringList{recordingfiles::systemWorkingFileName(kStampC),
                                             recordingfiles::finalFileName(kStampB, false)}));
}

// The working files of a meeting deleted while its mix ran go with it.
TEST_F(RecoveryTest, DeletingARecordingRemovesTheFilesOfItsStamp)
{
    QDir().mkpath(recordings());
    writeTone(recordings() + u'/' + recordingfiles::finalFileName(kStampA, true), 0.5, 48000, 2);
    writeTone(recordings() + u'/' + recordingfiles::microphoneWorkingFileName(kStampA), 0.5, 16000, 1);
    writeTone(recordings() + u'/' + recordingfiles::finalFileName(kStampB, false), 0.5, 16000, 1);
    Meeting meeting(QUuid::createUuid());
    meeting.title = QStringLiteral("Planning");
    meeting.date = QDateTime::currentDateTimeUtc();
    meeting.audioFileURL =
        QUrl::fromLocalFile(recordings() + u'/' + recordingfiles::finalFileName(kStampA, true));
    QDir().mkpath(data() + QStringLiteral("/meetings"));
    const auto bytes = RecordJson::encodeMeeting(meeting);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(RecordJson::writeFileAtomically(
        data() + QStringLiteral("/meetings/") + uuidText(meeting.id) + QStringLiteral(".json"), *bytes));
    auto state = makeState(data());
    // B's recording had no meeting: it is recovered; A's microphone track is A's.
    ASSERT_EQ(state->meetings().size(), 2);
    for (const Meeting& m : state->meetings())
        if (m.id == meeting.id)
            state->deleteMeeting(m);
    EXPECT_EQ(recordingFiles(), QStringList{recordingfiles::finalFileName(kStampB, false)});
}

// Killed while it records: the next start lists the meeting with the sound recorded up to the
// kill and processes it.
TEST_F(RecoveryTest, KilledWhileRecordingIsListedAndProcessedAtTheNextStart)
{
    const QString shared = m_dir.path() + QStringLiteral("/killed-run");
    QTemporaryDir media;
    const QString tone = makeTone(media.path(), QStringLiteral("tone"), 14.0, 440);
    // Another pitch for the microphone: two tones of one pitch can cancel out in the mix.
    const QString voice = makeTone(media.path(), QStringLiteral("voice"), 14.0, 660);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVINTA_RECOVERY_TEST_DATA"), shared);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=RecoveryTest.DISABLED_RecordUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    const ChildReaper reaper(child);
    std::unique_ptr<Playback> system;
    std::unique_ptr<Playback> mic;
    double written = 0;
    // Waits for what the child reports, however long a busy machine takes.
    const bool reached = waitUntil(
        [&] {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("RECORDING")) && !system) {
                    system = std::make_unique<Playback>(tone, QStringLiteral("spk"));
                    mic = std::make_unique<Playback>(voice, QStringLiteral("micfeed"));
                }
                const QStringList f = line.split(u' ');
                if (f.size() == 3 && f[0] == QStringLiteral("WRITTEN"))
                    written = std::min(f[1].toDouble(), f[2].toDouble());
            }
            return written >= 10.0 || child.state() == QProcess::NotRunning;
        },
        600000); // a limit for a child that hangs, not a margin
    ASSERT_TRUE(reached && written >= 10.0) << "the child did not record 10 s";
    child.kill(); // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    placeTinyModels();
    auto state = makeState(shared);
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);
    ASSERT_EQ(state->meetings().size(), 1) << "the killed recording is listed";
    const QUuid id = state->meetings().first().id;
    EXPECT_TRUE(state->meetings().first().title.endsWith(QStringLiteral(" (interrupted)")));
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 1; }, 240000)) << "it is processed";
    const Meeting done = state->meetings().first();
    EXPECT_EQ(done.id, id);
    EXPECT_FALSE(done.needsProcessing);
    ASSERT_TRUE(done.audioFileURL);
    const auto audio = decodeAudioFile(done.audioFileURL->toLocalFile());
    ASSERT_TRUE(audio);
    // What the child had written before the kill stays; only the last partial block of each
    // file, which the kill cut off, may go.
    constexpr double lastPartialBlockSeconds = 0.1;
    EXPECT_GE(audio->seconds(), written - lastPartialBlockSeconds);
    EXPECT_GE(done.duration, written - lastPartialBlockSeconds);
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4800), 0.05) << "the tone is in the recording";
}

// The child of the kill test: records until it is killed, reporting what its files hold.
TEST_F(RecoveryTest, DISABLED_RecordUntilKilled)
{
    const QString shared = qEnvironmentVariable("CORVINTA_RECOVERY_TEST_DATA");
    ASSERT_FALSE(shared.isEmpty());
    auto state = makeState(shared);
    state->audioService()->setCaptureMode(CaptureMode::systemAudio);
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    std::printf("RECORDING\n");
    std::fflush(stdout);
    QTimer progress;
    progress.setInterval(50);
    QObject::connect(&progress, &QTimer::timeout, [&state] {
        const auto p = state->audioService()->captureProgress();
        std::printf("WRITTEN %.6f %.6f\n", p.system.seconds(), p.microphone.seconds());
        std::fflush(stdout);
    });
    progress.start();
    QEventLoop().exec(); // until the kill
}

// Once a quit is decided, a start from any path is refused and says so; the quit then ends with
// the one interrupted meeting it saved.
TEST_F(RecoveryTest, NoRecordingStartsOnceAQuitIsDecided)
{
    auto state = makeState(data());
    state->audioService()->setCaptureMode(CaptureMode::microphone);
    QTemporaryDir media;
    const QString tone = makeTone(media.path(), QStringLiteral("tone"), 3.0, 440);
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    Playback speaking(tone, QStringLiteral("micfeed"));
    // Something of the meeting is in the file before the quit, as in any real one.
    ASSERT_TRUE(waitUntil([&] { return state->audioService()->recordedDuration() >= 0.3; }, 60000));
    QCoro::Task<> quitting = state->prepareForQuit();

    NotificationDelegate& notifications = NotificationDelegate::shared();
    notifications.setAppState(state.get());
    const std::function<void()> paths[] = {
        [&] { state->startRecordingFromUi(); },
        [&] {
            notifications.didReceive(QStringLiteral("corvinta.meeting-detected"),
                                     QStringLiteral("RECORD_NOW"));
        },
        [&] { test::await(state->startRecording()); },
    };
    for (const auto& start : paths) {
        state->setRecordingErrorMessage(std::nullopt);
        start();
        EXPECT_EQ(state->recordingErrorMessage().value_or(QString()), AppState::kQuittingMessage);
    }
    test::await(std::move(quitting));
    notifications.setAppState(nullptr);
    EXPECT_FALSE(state->isRecording());
    ASSERT_EQ(state->meetings().size(), 1);
    EXPECT_TRUE(state->meetings().first().title.endsWith(QStringLiteral(" (interrupted)")));
    // Still refused after the quit's work is done, until the application ends.
    test::await(state->startRecording());
    EXPECT_FALSE(state->isRecording());
}

// A transcription that fails is not a silent meeting: the meeting stays to be processed, nothing
// is announced, and it is processed once the speech model is ready.
TEST_F(RecoveryTest, AFailedTranscriptionLeavesTheMeetingToBeProcessed)
{
    QDir().mkpath(recordings());
    writeTone(recordings() + u'/' + recordingfiles::finalFileName(kStampA, false), 1.0, 16000, 1);
    // Other tests of this program may have placed the models.
    QDir(ModelPaths::base()).removeRecursively();
    LogCapture logs;
    // No speech model on disk and no hub: the first try fails, as on an offline first run.
    auto state = makeState(data());
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);
    ASSERT_EQ(state->meetings().size(), 1);
    const QUuid id = state->meetings().first().id;
    ASSERT_TRUE(waitUntil(
        [&] { return logs.lines().join(u'\n').contains(QStringLiteral("stopped: no speech model")); },
        120000));
    ASSERT_TRUE(waitUntil([&] { return state->activeProcessingTasks() == 0; }, 60000));
    EXPECT_EQ(processed.count(), 0);
    EXPECT_TRUE(state->meetings().first().needsProcessing);
    const auto onDisk = RecordJson::readMeetingFile(data() + QStringLiteral("/meetings/") + uuidText(id) +
                                                    QStringLiteral(".json"));
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->needsProcessing);

    placeTinyModels();
    test::await(state->modelManager()->loadTranscriptionModelAsync());
    ASSERT_EQ(state->modelManager()->transcriptionModel().status, ModelManager::ModelStatus::Ready);
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 1; }, 240000))
        << "processed once the model is ready";
    EXPECT_FALSE(state->meetings().first().needsProcessing);
}

// A meeting that cannot be written is not passed off as saved: the state says so, and the next
// change writes it.
TEST_F(RecoveryTest, AFailedSaveIsShownAndTriedAgain)
{
    QDir().mkpath(recordings());
    writeTone(recordings() + u'/' + recordingfiles::finalFileName(kStampA, false), 0.5, 16000, 1);
    // The meetings folder cannot be made: a file holds its name.
    {
        QFile blocker(data() + QStringLiteral("/meetings"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto state = makeState(data());
    ASSERT_EQ(state->meetings().size(), 1);
    EXPECT_TRUE(state->storageErrorMessage().contains(state->meetings().first().title))
        << state->storageErrorMessage().toStdString();
    const QUuid id = state->meetings().first().id;

    // Room again: the next change (the length read from the sound) writes it.
    ASSERT_TRUE(QFile::remove(data() + QStringLiteral("/meetings")));
    ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/meetings")));
    ASSERT_TRUE(waitUntil([&] { return state->storageErrorMessage().isEmpty(); }, 60000));
    EXPECT_TRUE(RecordJson::readMeetingFile(data() + QStringLiteral("/meetings/") + uuidText(id) +
                                            QStringLiteral(".json")));
}

// Quick notes that cannot be written are not passed off as saved either. A notes file too large
// to read at start is left as it is and the first change says that notes are not saved; a write
// that fails says so until the next change writes the notes.
TEST_F(RecoveryTest, AFailedQuickNoteSaveIsShown)
{
    const QString notesFile = data() + QStringLiteral("/notes.json");
    ASSERT_TRUE(QDir().mkpath(data()));
    {
        QFile large(notesFile);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(RecordJson::kMaxFileBytes + 1)); // sparse: nothing is written
    }
    {
        auto state = makeState(data());
        EXPECT_TRUE(state->storageErrorMessage().isEmpty());
        state->addNote(QStringLiteral("Call the supplier"));
        EXPECT_EQ(state->notes().size(), 1);
        EXPECT_TRUE(state->storageErrorMessage().contains(QStringLiteral("notes.json could not be read")))
            << state->storageErrorMessage().toStdString();
        EXPECT_EQ(QFileInfo(notesFile).size(), RecordJson::kMaxFileBytes + 1);
    }
    ASSERT_TRUE(QFile::remove(notesFile));

    auto state = makeState(data());
    // A folder holds the file's name: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(notesFile + QStringLiteral("/held")));
    state->addNote(QStringLiteral("Book the room"));
    EXPECT_TRUE(state->storageErrorMessage().contains(QStringLiteral("quick notes could not be saved")))
        << state->storageErrorMessage().toStdString();
    ASSERT_TRUE(QDir(notesFile).removeRecursively());
    state->addNote(QStringLiteral("Send the agenda"));
    EXPECT_TRUE(state->storageErrorMessage().isEmpty()) << state->storageErrorMessage().toStdString();
    QFile written(notesFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto onDisk = RecordJson::decodeQuickNotes(written.readAll());
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->size(), 2);
    EXPECT_EQ(onDisk->first().text, QStringLiteral("Send the agenda"));
}

// A quit while the notes are being written ends the process once the engine has stopped, not
// after the generation: the child quits at the first generated tokens of a model that never
// ends its turn by itself, and must exit having stopped that generation. Its meeting stays to
// be processed, and the next start processes it.
TEST_F(RecoveryTest, AQuitDuringNotesStopsTheEngineAndLeavesTheMeetingToBeProcessed)
{
    const QString shared = m_dir.path() + QStringLiteral("/quit-run");
    const QString sharedRecordings = shared + QStringLiteral("/recordings");
    QDir().mkpath(sharedRecordings);
    // A recording whose meeting was never written: the child's start recovers it and processes it.
    writeTone(sharedRecordings + u'/' + recordingfiles::finalFileName(kStampA, false), 4.0, 16000, 1);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVINTA_QUIT_TEST_DATA"), shared);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=RecoveryTest.DISABLED_QuitWhileTakingNotes")});
    ASSERT_TRUE(child.waitForStarted());
    const ChildReaper reaper(child);
    QStringList output;
    const bool ended = waitUntil(
        [&] {
            while (child.canReadLine())
                output << QString::fromUtf8(child.readLine()).trimmed();
            return child.state() == QProcess::NotRunning;
        },
        600000); // a limit for a child that hangs, not a margin
    while (child.canReadLine())
        output << QString::fromUtf8(child.readLine()).trimmed();
    output << QString::fromUtf8(child.readAll()).split(u'\n');
    const std::string shown = output.join(u'\n').toStdString();
    ASSERT_TRUE(ended) << "the child did not end after its quit:\n" << shown;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << shown;
    EXPECT_EQ(child.exitCode(), 0) << shown;
    ASSERT_TRUE(output.contains(QStringLiteral("QUITTING"))) << "the child never reached the notes:\n"
                                                             << shown;
    // The generation the quit met was stopped, not run to its end.
    const auto stopped = std::find_if(output.cbegin(), output.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("[SummarizationService] Generation stopped after "));
    });
    EXPECT_NE(stopped, output.cend()) << shown;

    const QStringList files =
        QDir(shared + QStringLiteral("/meetings")).entryList({QStringLiteral("*.json")});
    ASSERT_EQ(files.size(), 1) << shown;
    const auto onDisk = RecordJson::readMeetingFile(shared + QStringLiteral("/meetings/") + files.first());
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk.value().needsProcessing) << "a stopped processing is not a processed meeting";
    EXPECT_FALSE(onDisk.value().summary.has_value());

    placeTinyModels(kTimedSpeechModel);
    auto state = makeState(shared);
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);
    ASSERT_EQ(state->meetings().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 1; }, 240000))
        << "it is processed at the next start";
    EXPECT_FALSE(state->meetings().first().needsProcessing);
}

// The child of the quit test: processes the recovered recording and quits through the
// application delegate as soon as the notes' first tokens arrive.
TEST_F(RecoveryTest, DISABLED_QuitWhileTakingNotes)
{
    const QString shared = qEnvironmentVariable("CORVINTA_QUIT_TEST_DATA");
    ASSERT_FALSE(shared.isEmpty());
    placeTinyModels(kTimedSpeechModel);
    // A text model that does not favour the end of its turn: each generation runs to its limit.
    copyFile(fixturesDir() + QStringLiteral("/qwen3-tiny.gguf"),
             ModelPaths::modelDir(ModelManager::kTextModelId) + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf"));
    auto state = makeState(shared);
    AppDelegate delegate([] { QCoreApplication::quit(); });
    delegate.setAppState(state.get());
    SummarizationService* notes = state->summarizationService();
    bool quitting = false;
    QObject::connect(notes, &SummarizationService::progressChanged, &delegate, [&] {
        // Above the first segment's start: a generated chunk moved it.
        if (quitting || !notes->isSummarizing() || notes->progress() <= 0.1 + 1e-9)
            return;
        quitting = true;
        std::printf("QUITTING\n");
        std::fflush(stdout);
        delegate.requestQuit();
    });
    bool processedFirst = false;
    QObject::connect(state.get(), &AppState::meetingProcessed, &delegate, [&] {
        processedFirst = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec(); // until the quit
    EXPECT_FALSE(processedFirst) << "the meeting was processed before the notes began";
    state.reset();
}

namespace {

// A recording of the computer's sound with a tone in both tracks, running until the test stops
// it: each track holds at least `seconds` of sound.
class RecordingTest : public RecoveryTest
{
protected:
    void record(AppState& state, double seconds = 1.0)
    {
        state.audioService()->setCaptureMode(CaptureMode::systemAudio);
        m_tone = makeTone(m_media.path(), QStringLiteral("tone"), 30.0, 440);
        // Another pitch for the microphone: two tones of one pitch can cancel out in the mix.
        m_voice = makeTone(m_media.path(), QStringLiteral("voice"), 30.0, 660);
        test::await(state.startRecording());
        ASSERT_TRUE(state.isRecording());
        m_system = std::make_unique<Playback>(m_tone, QStringLiteral("spk"));
        m_microphone = std::make_unique<Playback>(m_voice, QStringLiteral("micfeed"));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto p = state.audioService()->captureProgress();
                return p.system.seconds() >= seconds && p.microphone.seconds() >= seconds;
            },
            120000))
            << "both tracks did not record";
        m_final = state.currentRecordingURL().value_or(QUrl()).toLocalFile();
        const QString stamp = recordingfiles::timeStampOf(QFileInfo(m_final).fileName());
        ASSERT_FALSE(stamp.isEmpty()) << m_final.toStdString();
        m_systemFile = recordings() + u'/' + recordingfiles::systemWorkingFileName(stamp);
        m_microphoneFile = recordings() + u'/' + recordingfiles::microphoneWorkingFileName(stamp);
    }
    std::optional<Meeting> meetingOnDisk(const QUuid& id) const
    {
        const auto read = RecordJson::readMeetingFile(data() + QStringLiteral("/meetings/") + uuidText(id) +
                                                      QStringLiteral(".json"));
        return read ? std::optional<Meeting>(*read) : std::nullopt;
    }
    // Both working files are whole: each decodes to what its queue wrote.
    void expectWholeWorkingFiles(const AudioRecordingService& audio) const
    {
        const auto progress = audio.captureProgress();
        for (const auto& [path, seconds] : {std::pair{m_systemFile, progress.system.seconds()},
                                            std::pair{m_microphoneFile, progress.microphone.seconds()}}) {
            const auto decoded = decodeAudioFile(path);
            ASSERT_TRUE(decoded) << path.toStdString();
            EXPECT_NEAR(decoded->seconds(), seconds, 0.001) << path.toStdString();
        }
    }

    QTemporaryDir m_media;
    QString m_tone;
    QString m_voice;
    std::unique_ptr<Playback> m_system;
    std::unique_ptr<Playback> m_microphone;
    QString m_final, m_systemFile, m_microphoneFile;
};

struct FailedMixCase
{
    const char* name;
    bool deletedBeforeTheNextStart;
};

class FailedMixTest : public RecordingTest, public ::testing::WithParamInterface<FailedMixCase>
{
};

} // namespace

// A stop whose mix fails keeps the microphone's track on the meeting, beside the system track,
// and leaves the processing to the next start, which mixes the two first; deleting the meeting
// before then removes both.
TEST_P(FailedMixTest, TheMeetingKeepsBothTracksForTheNextStart)
{
    auto state = makeState(data());
    ASSERT_NO_FATAL_FAILURE(record(*state, 1.5));
    const QUuid id = state->pendingMeetingId().value_or(QUuid());
    // The disk refuses the mix: a folder holds the final file's name.
    ASSERT_TRUE(QDir().mkpath(m_final));
    LogCapture logs;
    QSignalSpy jobs(state.get(), &AppState::activeProcessingTasksChanged);
    state->stopRecordingAndProcess();
    ASSERT_TRUE(waitUntil([&] { return !state->isStopping(); }, 120000));
    EXPECT_TRUE(logs.containsPrefix(QStringLiteral("[AudioRecordingService] ❌ Export failed: ")));
    EXPECT_EQ(jobs.count(), 0) << "processed without the microphone's track";

    const auto progress = state->audioService()->captureProgress();
    ASSERT_TRUE(progress.system.firstCapture && progress.microphone.firstCapture);
    const double microphoneStart =
        std::chrono::duration<double>(*progress.microphone.firstCapture - *progress.system.firstCapture)
            .count();
    const std::optional<Meeting> stored = meetingOnDisk(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->audioFileURL, QUrl::fromLocalFile(m_systemFile));
    EXPECT_EQ(stored->microphoneAudioFileURL, QUrl::fromLocalFile(m_microphoneFile));
    EXPECT_NEAR(stored->microphoneStartSeconds, microphoneStart, 1e-6);
    EXPECT_TRUE(stored->needsProcessing);
    EXPECT_EQ(state->meetingById(uuidText(id)).microphoneAudioFileURL, stored->microphoneAudioFileURL);
    ASSERT_NO_FATAL_FAILURE(expectWholeWorkingFiles(*state->audioService()));
    const double recorded = state->audioService()->recordedDuration();
    EXPECT_NEAR(stored->duration, recorded, 1e-9);
    m_system.reset();
    m_microphone.reset();

    if (GetParam().deletedBeforeTheNextStart) {
        state->deleteMeetingById(uuidText(id));
        EXPECT_EQ(recordingFiles(), QStringList());
        state.reset();
        EXPECT_TRUE(makeState(data())->meetings().isEmpty()) << "a deleted meeting came back";
        return;
    }
    ASSERT_TRUE(QDir(m_final).removeRecursively());
    placeTinyModels();
    state = makeState(data());
    QSignalSpy processed(state.get(), &AppState::meetingProcessed);
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 1; }, 240000)) << "it is processed";
    const Meeting done = state->meetingById(uuidText(id));
    EXPECT_EQ(done.audioFileURL, QUrl::fromLocalFile(m_final));
    EXPECT_FALSE(done.microphoneAudioFileURL);
    EXPECT_FALSE(done.needsProcessing);
    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(m_final).fileName()});
    const auto mixed = decodeAudioFile(m_final);
    ASSERT_TRUE(mixed);
    EXPECT_NEAR(mixed->seconds(), recorded, 0.05);
    EXPECT_GT(peakWindowRms(mixed->samples, mixed->channels, 4800), 0.05) << "the tone is in the mix";
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedMixTest,
                         ::testing::Values(FailedMixCase{"MixedAtTheNextStart", false},
                                           FailedMixCase{"DeletedBeforeTheNextStart", true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct DeletedDuringStopCase
{
    const char* name;
    bool atTheMixsStart; // otherwise in the same turn as the stop
};

class DeletedDuringStopTest : public RecordingTest,
                              public ::testing::WithParamInterface<DeletedDuringStopCase>
{
};

} // namespace

// A meeting deleted while its stop still writes its files takes them along once the stop has
// ended, and does not come back at the next start. The deletion comes before the stop's end
// reaches the state: in the stop's own turn, or posted as its mix begins (the end is posted
// after it).
TEST_P(DeletedDuringStopTest, ItsRecordingIsRemovedOnceTheStopHasEnded)
{
    auto state = makeState(data());
    ASSERT_NO_FATAL_FAILURE(record(*state));
    const QString id = uuidText(state->pendingMeetingId().value_or(QUuid()));
    LogCapture logs;
    AppState* raw = state.get();
    const auto remove = [raw, id] { raw->deleteMeetingById(id); };
    if (GetParam().atTheMixsStart)
        logs.whenLogged(QStringLiteral("[AudioRecordingService] Mixing system audio + microphone"),
                        [raw, remove] { QMetaObject::invokeMethod(raw, remove, Qt::QueuedConnection); });
    state->stopRecordingAndProcess();
    if (!GetParam().atTheMixsStart)
        remove();
    ASSERT_TRUE(waitUntil([&] { return !state->isStopping(); }, 120000));
    EXPECT_TRUE(state->meetings().isEmpty());
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[AppState] The recording of a meeting deleted during its stop is removed")));
    if (GetParam().atTheMixsStart) {
        EXPECT_TRUE(
            logs.contains(QStringLiteral("[AudioRecordingService] Mixing system audio + microphone")));
    }
    EXPECT_EQ(recordingFiles(), QStringList());
    m_system.reset();
    m_microphone.reset();
    state.reset();
    EXPECT_TRUE(makeState(data())->meetings().isEmpty()) << "a deleted meeting came back";
}

INSTANTIATE_TEST_SUITE_P(Cases, DeletedDuringStopTest,
                         ::testing::Values(DeletedDuringStopCase{"AsTheStopBegins", false},
                                           DeletedDuringStopCase{"AsTheMixBegins", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A quit waits for a stop, mix included; a second quit signal cuts the wait short once the
// stop's files are closed: the application ends without the mix, once, and the next start
// mixes what the stop kept.
TEST_F(RecordingTest, ASecondQuitSignalEndsTheWaitOnceTheFilesAreClosed)
{
    auto state = makeState(data());
    ASSERT_NO_FATAL_FAILURE(record(*state));
    const QUuid id = state->pendingMeetingId().value_or(QUuid());
    int terminations = 0;
    bool filesOpenAtTheEnd = true;
    QStringList filesAtTheEnd;
    AppDelegate delegate([&] {
        ++terminations;
        filesOpenAtTheEnd = state->recordingFilesOpen();
        filesAtTheEnd = recordingFiles();
    });
    delegate.setAppState(state.get());
    LogCapture logs;
    state->stopRecordingAndProcess();
    // Both signals come while the stop's capture still runs: its turn has not ended.
    ASSERT_TRUE(state->recordingFilesOpen());
    delegate.quitSignalReceived();
    EXPECT_TRUE(delegate.isTerminationPending());
    delegate.quitSignalReceived();
    EXPECT_EQ(terminations, 0);
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }, 120000));
    EXPECT_FALSE(filesOpenAtTheEnd);
    EXPECT_EQ(filesAtTheEnd,
              (QStringList{QFileInfo(m_microphoneFile).fileName(), QFileInfo(m_systemFile).fileName()}));
    ASSERT_NO_FATAL_FAILURE(expectWholeWorkingFiles(*state->audioService()));
    // The quit's own wait ends as well, and quits no second time.
    ASSERT_TRUE(waitUntil([&] { return !state->isStopping(); }, 120000));
    EXPECT_EQ(terminations, 1);
    delegate.quitSignalReceived();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(logs.containsPrefix(QStringLiteral("[AudioRecordingService] ✅ Mixed audio")));
    const std::optional<Meeting> stored = meetingOnDisk(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->microphoneAudioFileURL, QUrl::fromLocalFile(m_microphoneFile));
    m_system.reset();
    m_microphone.reset();

    state.reset();
    state = makeState(data());
    ASSERT_TRUE(waitUntil([&] { return !state->meetingById(uuidText(id)).microphoneAudioFileURL; }, 120000));
    EXPECT_EQ(state->meetingById(uuidText(id)).audioFileURL, QUrl::fromLocalFile(m_final));
    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(m_final).fileName()});
}
