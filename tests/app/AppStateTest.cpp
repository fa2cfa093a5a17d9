// The application state on real parts: the private sound server, X server and session bus
// that scripts/test starts, and the tiny speech and text models.
#include "AppState.h"

#include "AudioRecordingService.h"
#include "DataPaths.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingDetectionService.h"
#include "ModelManager.h"
#include "ModelPaths.h"
#include "NotificationCenter.h"
#include "NotifKeys.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "ScreenCapture.h"
#include "SettingsStore.h"
#include "SpeechVariants.h"
#include "TestSupport.h"
#include "TranscriptionService.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvinta;

namespace {

void copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

// Puts the tiny models where the services look for them, so nothing is downloaded.
void placeTinyModels()
{
    const QString whisper = test::fixturesDir() + QStringLiteral("/ggml-tiny-en.bin");
    for (const QString& variant : {QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("small-q5_1")})
        copyFile(whisper, ModelPaths::whisperParentDir() + u'/' + variant + QStringLiteral("/ggml-") + variant +
                              QStringLiteral(".bin"));
    copyFile(test::fixturesDir() + QStringLiteral("/qwen3-tiny-eot.gguf"),
             ModelPaths::modelDir(ModelManager::kTextModelId) + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf"));
}

// Speech into the virtual microphone and the system sound, as a meeting would sound.
QProcess* speak(const QString& sink, const QString& words)
{
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("sh"));
    process->setArguments({QStringLiteral("-c"),
                           QStringLiteral("espeak-ng --stdout '%1' | paplay -d %2").arg(words, sink)});
    process->start();
    return process;
}

class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        NotifKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
        QDir(data()).removeRecursively();
    }

    std::unique_ptr<AppState> makeState()
    {
        AppState::Environment env;
        env.settings = m_settings.get();
        env.dataDirectory = data();
        env.documentsDirectory = m_dir.path() + QStringLiteral("/Documents");
        env.modelPrefsDirectory = data();
        env.buildNumber = QStringLiteral("1");
        env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        env.windows = &m_windows;
        env.notifications = &m_notifications;
        env.screenCapture = std::make_shared<ScreenCapture>();
        env.hubHost = QUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens: no download
        env.speakerPauseMs = 10;
        return std::make_unique<AppState>(env);
    }
    // The recorder keeps its files in the application data folder, so the state uses it too
    // (the test main points it into a temporary home); each test starts it empty.
    QString data() const { return corvinta::appDataDir(); }

    QTemporaryDir m_dir;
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
    EXPECT_EQ(state->currentView(), AppState::AppViewMode::Today);
    EXPECT_EQ(state->selectedNavItem(), AppState::NavigationItem::Record);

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
    placeTinyModels();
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

    std::unique_ptr<QProcess> mic(speak(QStringLiteral("micfeed"), QStringLiteral("Good morning everyone. Let us plan the release.")));
    std::unique_ptr<QProcess> sys(speak(QStringLiteral("spk"), QStringLiteral("The budget is approved.")));
    mic->waitForFinished(20000);
    sys->waitForFinished(20000);
    test::waitUntil([] { return false; }, 500);

    state->stopRecordingAndProcess();
    EXPECT_FALSE(state->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return processed.count() == 1; }, 240000));
    ASSERT_TRUE(test::waitUntil([&] { return state->activeProcessingTasks() == 0; }));
    EXPECT_EQ(state->processingStatus(), QString());

    ASSERT_FALSE(state->meetings().isEmpty());
    const Meeting& meeting = state->meetings().first();
    EXPECT_EQ(meeting.id, reserved);
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings/") + uuidText(reserved) + QStringLiteral(".json")));
    ASSERT_TRUE(meeting.audioFileURL.has_value());
    EXPECT_TRUE(meeting.audioFileURL->toLocalFile().endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(QFile::exists(meeting.audioFileURL->toLocalFile()));
    EXPECT_GT(meeting.duration, 1.0);
    ASSERT_EQ(meeting.userNotes.size(), 1);
    EXPECT_EQ(meeting.userNotes.first().text, QStringLiteral("decision: ship it"));
    EXPECT_FALSE(meeting.title.isEmpty());
    if (!meeting.transcriptSegments.isEmpty()) {
        EXPECT_FALSE(meeting.speakers.isEmpty());
        double previousStart = -1;
        for (const TranscriptSegment& s : meeting.transcriptSegments) {
            EXPECT_GE(s.startTime, previousStart);
            EXPECT_TRUE(s.speakerId.has_value());
            previousStart = s.startTime;
        }
        EXPECT_TRUE(meeting.summary.has_value());
    }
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
        QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QStringLiteral("Hello team")});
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
    EXPECT_TRUE(state->meetings().first().audioFileURL->toLocalFile().startsWith(m_dir.path() + QStringLiteral("/Documents/")));
}

TEST_F(AppStateTest, QuitWhileRecordingSavesAnInterruptedMeeting)
{
    auto state = makeState();
    test::await(state->startRecording());
    ASSERT_TRUE(state->isRecording());
    std::unique_ptr<QProcess> mic(speak(QStringLiteral("micfeed"), QStringLiteral("We are almost done.")));
    mic->waitForFinished(20000);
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
    state->setSelectedMeetingId(m.id);
    state->deleteMeeting(m);
    EXPECT_TRUE(state->meetings().isEmpty());
    EXPECT_FALSE(state->selectedMeetingId().has_value());
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/meetings/") + uuidText(m.id) + QStringLiteral(".json")));
    EXPECT_FALSE(QFile::exists(m.audioFileURL->toLocalFile()));
}
