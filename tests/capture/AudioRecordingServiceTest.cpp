// The recording service against real sound servers: the shared test server (sink "spk" as
// the computer's output, virtual microphone "vmic" fed through sink "micfeed"), servers of a
// test's own laid out the same way, and servers of a test's own for device changes, missing
// devices and the keep-alive.
#include "AudioRecordingService.h"

#include "AudioFileReader.h"
#include "AudioFileTools.h"
#include "AudioRecordingError.h"
#include "AudioTestTools.h"
#include "RecordingFiles.h"
#include "SettingsStore.h"
#include "SharedSoundServer.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace corvinta;

using namespace corvinta::test;
using namespace std::chrono_literals;

namespace {

AudioRecordingService::Timings fastTimings()
{
    AudioRecordingService::Timings t;
    t.clockInterval = 20ms;
    t.keepAliveBeforeCapture = 400ms;
    t.keepAliveSettle = 50ms;
    t.keepAliveAfterStop = 400ms;
    t.engineRetryDelay = 50ms;
    // Limits for a server that hangs, not margins: a loaded machine may leave the server
    // unscheduled for seconds, and a query that gave up would fail the test.
    t.serverConnectTimeout = 60000ms;
    t.serverOperationTimeout = 60000ms;
    t.reconnectInterval = 200ms;
    return t;
}

// Waits for a task on a nested event loop and passes its exception on (QCoro's own waitFor
// never returns from a task that throws).
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done)
{
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

template <typename T> T run(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto waiting = settle(std::move(task), &error, &done);
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto waiting = settle(std::move(task), &result, &error, &done);
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        if (error)
            std::rethrow_exception(error);
        return *result;
    }
}

// The seconds of sound each file of the recording holds, as the service reports them.
double systemSeconds(const AudioRecordingService& s)
{
    return s.captureProgress().system.seconds();
}
double microphoneSeconds(const AudioRecordingService& s)
{
    return s.captureProgress().microphone.seconds();
}

// Every file of the last recording holds sound captured between the start (`beforeStart`: taken
// before startRecording()) and the stop (`afterStop`: taken once stopRecording() returned), as
// the service places it: its first frame's capture time plus its frames. So the recording
// holds no more sound than its clock ran, but for what an output renders ahead.
void expectSoundWithinTheRecording(const AudioRecordingService& s,
                                   std::chrono::steady_clock::time_point beforeStart,
                                   std::chrono::steady_clock::time_point afterStop)
{
    // A monitor hands out what its output has rendered ahead of the clock: a few milliseconds,
    // never more than the output's latency, which the recorder's stream asks to be one of its
    // blocks (85 ms at most). The sound written by the stop may reach that far past it.
    constexpr double kRenderedAhead = 0.085;
    const auto progress = s.captureProgress();
    // Each track's place, for the messages: its first frame after beforeStart, and its length.
    std::string places;
    for (const auto* track : {&progress.system, &progress.microphone})
        if (track->firstCapture)
            places +=
                " [" +
                std::to_string(std::chrono::duration<double>(*track->firstCapture - beforeStart).count()) +
                " s + " + std::to_string(track->seconds()) + " s]";
    const double ran = std::chrono::duration<double>(afterStop - beforeStart).count();
    for (const auto* track : {&progress.system, &progress.microphone}) {
        if (!track->firstCapture)
            continue;
        EXPECT_GE(*track->firstCapture, beforeStart) << "sound placed before the start:" << places;
        EXPECT_LE(*track->firstCapture + std::chrono::duration<double>(track->seconds() - kRenderedAhead),
                  afterStop)
            << "sound placed after the stop, " << ran << " s after the start:" << places;
    }
    EXPECT_LE(s.recordedDuration(), s.recordingDuration() + kRenderedAhead)
        << "more sound than the recording's time:" << places;
}

// Waits until both tracks of a running recording deliver; returns the longer track's seconds
// then, from which what is played afterwards is counted.
double waitForBothTracks(const AudioRecordingService& s)
{
    EXPECT_TRUE(waitUntil([&] { return systemSeconds(s) > 0 && microphoneSeconds(s) > 0; }, 30000));
    return std::max(systemSeconds(s), microphoneSeconds(s));
}

// Plays two tones (440 Hz into the system sound, 660 Hz into the microphone: one tone in both
// tracks could cancel itself in a mix) to their end, and waits until both files hold what was
// captured up to then. A loaded machine may start the players late: nothing here counts on
// when the sound arrives.
bool playIntoBothTracks(const AudioRecordingService& s, const QString& dir, const QString& server)
{
    const QString tone = makeTone(dir, QStringLiteral("tone"), 2.0, 440);
    const QString otherTone = makeTone(dir, QStringLiteral("other"), 2.0, 660);
    {
        Playback playSystem(tone, QStringLiteral("spk"), server);
        Playback playMic(otherTone, QStringLiteral("micfeed"), server);
        if (!playSystem.waitForEnd() || !playMic.waitForEnd())
            return false;
    }
    const auto played = std::chrono::steady_clock::now();
    auto heldUpTo = [played](const AudioRecordingService::TrackProgress& t) {
        return t.firstCapture && *t.firstCapture + std::chrono::duration<double>(t.seconds()) >= played;
    };
    return waitUntil(
        [&] {
            const auto progress = s.captureProgress();
            return heldUpTo(progress.system) && heldUpTo(progress.microphone);
        },
        30000);
}

class AudioServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
    }
    std::unique_ptr<AudioRecordingService> makeService(const QString& server = {},
                                                       AudioRecordingService::Timings timings = fastTimings())
    {
        return std::make_unique<AudioRecordingService>(*m_settings, m_data, timings, server);
    }
    // The data folder has no "recordings" folder until a recording starts.
    QString recordings() const { return m_data.recordings(); }
    QStringList recordingFiles() const
    {
        return QDir(recordings()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString speech(const QString& name, const QString& text) { return makeSpeech(m_dir.path(), name, text); }

    QTemporaryDir m_dir;
    const corvinta::DataFolder m_data{m_dir.path() + QStringLiteral("/Corvinta")};
    std::unique_ptr<SettingsStore> m_settings;
};

// Recordings on a sound server laid out as the test services' one: sink "spk" as the computer's
// output, virtual microphone "vmic" fed through sink "micfeed". m_address reaches it, for the
// service and the players.
class LaidOutServerTest : public AudioServiceTest
{
protected:
    void startClock()
    {
        m_clock = std::make_unique<SoundCardClock>(
            QStringList{QStringLiteral("spk"), QStringLiteral("micfeed")},
            QStringList{QStringLiteral("spk.monitor"), QStringLiteral("vmic")}, m_address);
    }
    QString m_address;
    std::unique_ptr<SoundCardClock> m_clock;
};

// The test services' shared server, reached as the user's default server (no address). These
// take turns with the other programs that play into it or record from it. The cases that hold
// a recording's sound to the time it ran are here too, one recording on the server at a time.
class SharedServerTest : public LaidOutServerTest
{
protected:
    void SetUp() override
    {
        AudioServiceTest::SetUp();
        ASSERT_TRUE(sharedSoundServerRuns());
        startClock();
    }
    void recordAToneThrough(const QStringList& holdUps, int playbackLatencyMs = 10);
};

// A server of the test's own with the same layout. These run side by side.
class OwnServerTest : public LaidOutServerTest
{
protected:
    void SetUp() override
    {
        AudioServiceTest::SetUp();
        m_server = std::make_unique<PrivatePulseServer>(
            QStringList{QStringLiteral("module-null-sink sink_name=spk"),
                        QStringLiteral("module-null-sink sink_name=micfeed"),
                        QStringLiteral("module-remap-source source_name=vmic master=micfeed.monitor")});
        ASSERT_TRUE(m_server->ready());
        m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("spk")});
        m_server->pactl({QStringLiteral("set-default-source"), QStringLiteral("vmic")});
        m_address = m_server->address();
        startClock();
    }
    void TearDown() override { m_clock.reset(); }
    std::unique_ptr<PrivatePulseServer> m_server;
};

TEST_F(SharedServerTest, MicrophoneRecordingHoldsTheSpeech)
{
    auto service = makeService();
    service->setCaptureMode(CaptureMode::microphone);
    const QString words =
        speech(QStringLiteral("mic"), QStringLiteral("Good morning everyone, let us review the budget."));

    const auto beforeStart = std::chrono::steady_clock::now();
    const QUrl url = run(service->startRecording());
    EXPECT_TRUE(service->isRecording());
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^meeting_\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ\\.caf$"))
            .match(name)
            .hasMatch())
        << name.toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), recordings());
    // The speech plays once the microphone delivers, and the stop waits until the service has
    // captured at least as long as the speech lasts: a busy machine delays both.
    const double speechSeconds = decodeAudioFile(words)->seconds();
    ASSERT_TRUE(waitUntil([&] { return microphoneSeconds(*service) > 0; }, 30000));
    {
        Playback play(words, QStringLiteral("micfeed"));
        ASSERT_TRUE(play.waitForEnd());
    }
    ASSERT_TRUE(waitUntil([&] { return microphoneSeconds(*service) >= speechSeconds + 0.1; }, 30000));
    run(service->stopRecording());
    const auto afterStop = std::chrono::steady_clock::now();
    EXPECT_FALSE(service->isRecording());

    const ProbedFormat format = probe(url.toLocalFile());
    EXPECT_EQ(format.formatName, QStringLiteral("caf"));
    EXPECT_EQ(format.codecName, QStringLiteral("pcm_f32le"));
    EXPECT_EQ(format.sampleRateHz, 44100); // the virtual microphone's own format
    EXPECT_EQ(format.channels, 2);

    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), microphoneSeconds(*service), 0.001);
    EXPECT_NEAR(service->recordedDuration(), microphoneSeconds(*service), 0.001);
    // The whole speech was played during the recording, and only sound of the recording's
    // time was kept.
    EXPECT_GE(audio->seconds(), speechSeconds);
    expectSoundWithinTheRecording(*service, beforeStart, afterStop);
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4410), 0.05) << "no speech in the file";

    const QList<float> levels = service->audioLevels();
    EXPECT_FALSE(levels.isEmpty());
    EXPECT_LE(levels.size(), 300);
    EXPECT_GT(*std::max_element(levels.cbegin(), levels.cend()), 0.2f);
    EXPECT_EQ(recordingFiles(), QStringList{name});
}

// A microphone recording of a tone during which each shell script of `holdUps` runs in turn
// (each holds up a process, as an overloaded scheduler may): the tone goes into the file once,
// in its place, with no silence for the time held up (which would leave a hole in the tone and
// push the rest of the sound past the stop). The tone is played `playbackLatencyMs` ahead.
void SharedServerTest::recordAToneThrough(const QStringList& holdUps, int playbackLatencyMs)
{
    auto service = makeService(m_address);
    service->setCaptureMode(CaptureMode::microphone);
    const QString tone = makeTone(m_dir.path(), QStringLiteral("tone"), 3.0, 440);
    const auto beforeStart = std::chrono::steady_clock::now();
    const QUrl url = run(service->startRecording());
    ASSERT_TRUE(waitUntil([&] { return microphoneSeconds(*service) > 0.5; }, 30000));
    {
        Playback play(tone, QStringLiteral("micfeed"), m_address, playbackLatencyMs);
        ASSERT_TRUE(waitUntil([&] { return service->currentAudioLevel() > 0.2f; }, 30000));
        for (const QString& script : holdUps) {
            QProcess holdUp;
            holdUp.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
            ASSERT_TRUE(holdUp.waitForFinished(30000));
            const double held = microphoneSeconds(*service);
            ASSERT_TRUE(waitUntil([&] { return microphoneSeconds(*service) >= held + 0.2; }, 30000));
        }
        ASSERT_TRUE(play.waitForEnd());
    }
    const double played = microphoneSeconds(*service);
    ASSERT_TRUE(waitUntil([&] { return microphoneSeconds(*service) >= played + 0.3; }, 30000));
    run(service->stopRecording());
    const auto afterStop = std::chrono::steady_clock::now();

    expectSoundWithinTheRecording(*service, beforeStart, afterStop);
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.001);
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4410), 0.1) << "no tone in the file";
    // The whole tone is kept, once and in one piece: about 3.0 s of it (a 10 ms window at each
    // end may fall half into the silence around it), with no quiet window inside.
    const SoundSpan kept = measureSound(audio->samples, audio->channels, audio->sampleRateHz, 0.1);
    EXPECT_NEAR(kept.seconds(), 3.0, 0.03)
        << "the tone runs from " << kept.startSeconds << " s to " << kept.endSeconds << " s";
    EXPECT_NEAR(kept.loudSeconds, 3.0, 0.03);
    EXPECT_EQ(kept.longestQuietSeconds, 0.0) << "a hole in the tone";
}

// The recorder is left unscheduled for 400 ms, and once more for 150 ms just after it has begun
// to catch up; the sound server keeps what it captured meanwhile and hands it over at once.
TEST_F(SharedServerTest, RecorderHeldUpKeepsItsSoundOnceInPlace)
{
    recordAToneThrough({QStringLiteral("kill -STOP %1; sleep 0.4; kill -CONT %1; sleep 0.003; "
                                       "kill -STOP %1; sleep 0.15; kill -CONT %1")
                            .arg(QCoreApplication::applicationPid())});
}

// The sound server itself is held up: once it runs again it makes up what its sinks owe and
// hands the recorder the held sound in pieces, while its own position lags behind. That is no
// break in the source. The tone is played two seconds ahead, so that the sink makes up the held
// time from the tone rather than from silence.
TEST_F(SharedServerTest, SoundServerHeldUpAddsNoSilence)
{
    QFile pidFile(qEnvironmentVariable("PULSE_RUNTIME_PATH") + QStringLiteral("/pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << "no pid file of the sound server";
    const QString server = QString::fromLatin1(pidFile.readAll().trimmed());
    QStringList holdUps;
    for (const char* seconds : {"0.4", "0.3", "0.6"})
        holdUps
            << QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1").arg(server, QLatin1String(seconds));
    recordAToneThrough(holdUps, 2000);
}

TEST_F(SharedServerTest, SystemSoundAndMicrophoneMixIntoOneM4a)
{
    LogCapture logs;
    // Short blocks bring the level history to its full length within the speech.
    auto timings = fastTimings();
    timings.systemBlock = 10ms;
    timings.microphoneBlock = 10ms;
    auto service = makeService(m_address, timings);
    ASSERT_EQ(service->captureMode(), CaptureMode::systemAudio);
    const QString system = speech(QStringLiteral("sys"),
                                  QStringLiteral("Welcome to the quarterly planning meeting of the team."));
    const QString mic =
        speech(QStringLiteral("mic"), QStringLiteral("Thanks, I will start with the roadmap."));

    const auto beforeStart = std::chrono::steady_clock::now();
    const QUrl url = run(service->startRecording());
    EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral(".m4a")));
    {
        Playback playSystem(system, QStringLiteral("spk"), m_address);
        Playback playMic(mic, QStringLiteral("micfeed"), m_address);
        ASSERT_TRUE(playSystem.waitForEnd());
        ASSERT_TRUE(playMic.waitForEnd());
    }
    // More than 300 levels from the two sources together.
    EXPECT_TRUE(waitUntil(
        [&] { return service->audioLevels().size() == 300 && service->recordedDuration() > 3.5; }, 30000));
    run(service->stopRecording());
    expectSoundWithinTheRecording(*service, beforeStart, std::chrono::steady_clock::now());

    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(url.toLocalFile()).fileName()})
        << "working files left behind";
    const ProbedFormat format = probe(url.toLocalFile());
    EXPECT_EQ(format.codecName, QStringLiteral("aac"));
    EXPECT_EQ(format.sampleRateHz, 48000);
    EXPECT_EQ(format.channels, 2);
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    // AAC adds its priming and pads the last frame: a few milliseconds.
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.05);
    EXPECT_GE(service->recordedDuration(), std::max(systemSeconds(*service), microphoneSeconds(*service)));
    EXPECT_GE(systemSeconds(*service), decodeAudioFile(system)->seconds());
    EXPECT_GE(microphoneSeconds(*service), decodeAudioFile(mic)->seconds());
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4800), 0.05);
    EXPECT_EQ(service->audioLevels().size(), 300);
    EXPECT_TRUE(logs.contains(QStringLiteral("[AudioRecordingService] Mixing system audio + microphone")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[AudioRecordingService] ✅ Mixed audio → ") +
                              QFileInfo(url.toLocalFile()).fileName()));
}

TEST_F(OwnServerTest, PausedSoundIsLeftOutOfTheFile)
{
    auto service = makeService(m_address);
    service->setCaptureMode(CaptureMode::microphone);
    const QString tone = makeTone(m_dir.path(), QStringLiteral("tone"), 0.5, 440);

    // Silence, then a pause during which the only sound of the recording plays, then silence.
    const QUrl url = run(service->startRecording());
    ASSERT_TRUE(waitUntil([&] { return service->recordedDuration() >= 0.5; }, 10000));
    service->setIsPaused(true);
    EXPECT_TRUE(service->isPaused());
    EXPECT_FALSE(service->shouldCapture());
    const double clockAtPause = service->recordingDuration();
    spinFor(200);
    {
        Playback play(tone, QStringLiteral("micfeed"), m_address);
        ASSERT_TRUE(play.waitForEnd());
    }
    const double recordedDuringPause = service->recordedDuration();
    spinFor(300);
    const double pausedSeconds = 0.2 + 0.5 + 0.3;
    EXPECT_EQ(service->recordingDuration(), clockAtPause) << "the clock ran during the pause";
    EXPECT_NEAR(service->recordedDuration(), recordedDuringPause, 0.05) << "sound of the pause was recorded";
    service->setIsPaused(false);
    EXPECT_TRUE(service->shouldCapture());
    ASSERT_TRUE(waitUntil([&] { return service->recordedDuration() >= recordedDuringPause + 0.5; }, 10000));
    EXPECT_GT(service->recordingDuration(), clockAtPause + pausedSeconds)
        << "the clock did not catch up after the pause";
    run(service->stopRecording());

    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.001);
    EXPECT_GT(service->recordingDuration() - service->recordedDuration(), pausedSeconds - 0.3)
        << "the paused time counts as recorded";
    EXPECT_LT(peakWindowRms(audio->samples, audio->channels, 2205), 0.01)
        << "the tone of the pause is in the file";
}

TEST_F(OwnServerTest, SecondStartIsRefused)
{
    auto service = makeService(m_address);
    service->setCaptureMode(CaptureMode::microphone);
    auto first = service->startRecording(); // still starting
    try {
        run(service->startRecording());
        ADD_FAILURE() << "a second start during the start was accepted";
    } catch (const AudioRecordingError& e) {
        EXPECT_EQ(e.kind(), AudioRecordingError::Kind::alreadyRecording);
    }
    const QUrl url = run(std::move(first));
    EXPECT_TRUE(waitUntil([&] { return service->recordedDuration() > 0.3; }, 10000));
    try {
        run(service->startRecording());
        ADD_FAILURE() << "a second start during the recording was accepted";
    } catch (const AudioRecordingError& e) {
        EXPECT_EQ(e.kind(), AudioRecordingError::Kind::alreadyRecording);
    }
    EXPECT_TRUE(service->isRecording());
    run(service->stopRecording());
    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(url.toLocalFile()).fileName()});
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.001);
}

TEST_F(OwnServerTest, QuickStopKeepsBothWorkingFiles)
{
    auto service = makeService(m_address);
    const QUrl finalUrl = run(service->startRecording());
    waitForBothTracks(*service);
    ASSERT_TRUE(playIntoBothTracks(*service, m_dir.path(), m_address));
    const std::optional<AudioRecordingService::StoppedFiles> kept = run(service->stopRecordingQuick());
    ASSERT_TRUE(kept);
    const QString sysName = QFileInfo(kept->audio.toLocalFile()).fileName();
    EXPECT_TRUE(sysName.startsWith(QStringLiteral(".tmp_sys_")));
    const QString micName =
        QString(sysName).replace(QStringLiteral(".tmp_sys_"), QStringLiteral(".tmp_mic_"));
    EXPECT_FALSE(QFile::exists(finalUrl.toLocalFile())) << "a quick stop mixed";
    QStringList expected{sysName, micName};
    expected.sort();
    EXPECT_EQ(recordingFiles(), expected);
    const auto progress = service->captureProgress();
    for (const QString& name : expected) {
        const auto audio = decodeAudioFile(recordings() + u'/' + name);
        ASSERT_TRUE(audio) << name.toStdString();
        EXPECT_NEAR(audio->seconds(),
                    name == sysName ? progress.system.seconds() : progress.microphone.seconds(), 0.001)
            << name.toStdString();
        EXPECT_GT(audio->seconds(), 1.5) << name.toStdString();
        EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4800), 0.1) << name.toStdString();
    }
    EXPECT_EQ(probe(kept->audio.toLocalFile()).sampleRateHz, 48000);

    // The microphone's file is named with where it begins relative to the system file (no
    // pause: the distance between their first captured frames).
    ASSERT_TRUE(kept->microphone);
    EXPECT_EQ(QFileInfo(kept->microphone->toLocalFile()).fileName(), micName);
    ASSERT_TRUE(progress.system.firstCapture && progress.microphone.firstCapture);
    EXPECT_NEAR(
        kept->microphoneStartSeconds,
        std::chrono::duration<double>(*progress.microphone.firstCapture - *progress.system.firstCapture)
            .count(),
        1e-6);
    // Mixed later, they make the file the stop would have made.
    const std::optional<QUrl> mixed = AudioRecordingService::mixKeptWorkingFiles(
        kept->audio, *kept->microphone, kept->microphoneStartSeconds);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, finalUrl);
    const auto audio = decodeAudioFile(finalUrl.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.05);
    EXPECT_FALSE(run(service->stopRecordingQuick())) << "a quick stop without a recording returned a file";
}

// A mix that fails (here the disk refuses its output: a folder holds the final file's name)
// keeps both working files as they are, and the stop says where the recording is: the system
// track, with the microphone's beside it, placed as the mix would have placed it.
TEST_F(OwnServerTest, AStopWhoseMixFailsReturnsBothWorkingFiles)
{
    auto service = makeService(m_address);
    const QUrl finalUrl = run(service->startRecording());
    waitForBothTracks(*service);
    ASSERT_TRUE(playIntoBothTracks(*service, m_dir.path(), m_address));
    ASSERT_TRUE(QDir().mkpath(finalUrl.toLocalFile()));
    LogCapture logs;
    const std::optional<AudioRecordingService::StoppedFiles> stopped = run(service->stopRecording());
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(logs.containsPrefix(QStringLiteral("[AudioRecordingService] ❌ Export failed: ")));
    const QString sysName = QFileInfo(stopped->audio.toLocalFile()).fileName();
    EXPECT_TRUE(sysName.startsWith(QStringLiteral(".tmp_sys_"))) << sysName.toStdString();
    ASSERT_TRUE(stopped->microphone);
    const QString micName = QFileInfo(stopped->microphone->toLocalFile()).fileName();
    EXPECT_EQ(micName, QString(sysName).replace(QStringLiteral(".tmp_sys_"), QStringLiteral(".tmp_mic_")));
    EXPECT_EQ(recordingFiles(), (QStringList{micName, sysName}));
    const auto progress = service->captureProgress();
    ASSERT_TRUE(progress.system.firstCapture && progress.microphone.firstCapture);
    EXPECT_NEAR(
        stopped->microphoneStartSeconds,
        std::chrono::duration<double>(*progress.microphone.firstCapture - *progress.system.firstCapture)
            .count(),
        1e-6);
    for (const auto& [url, seconds] : {std::pair{stopped->audio, progress.system.seconds()},
                                       std::pair{*stopped->microphone, progress.microphone.seconds()}}) {
        const auto audio = decodeAudioFile(url.toLocalFile());
        ASSERT_TRUE(audio) << url.toString().toStdString();
        EXPECT_NEAR(audio->seconds(), seconds, 0.001) << url.toString().toStdString();
    }
}

TEST_F(OwnServerTest, DestructionDuringAStopCompletesTheRecording)
{
    auto service = makeService(m_address);
    const QUrl finalUrl = run(service->startRecording());
    waitForBothTracks(*service);
    ASSERT_TRUE(playIntoBothTracks(*service, m_dir.path(), m_address));
    const double system = systemSeconds(*service);

    auto stopping = service->stopRecording(); // its capture is ending on a worker
    service.reset();                          // waits for the stop, mix included
    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(finalUrl.toLocalFile()).fileName()})
        << "the working files were left unmixed";
    const auto audio = decodeAudioFile(finalUrl.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_GE(audio->seconds(), system);
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4800), 0.1);
    // The stop's coroutine resumes after the service has gone and returns.
    EXPECT_TRUE(waitUntil([&] { return stopping.isReady(); }));
}

// The sound server goes away during a recording (it crashed, or restarts as audio settings
// change) and comes back at the same address: the recording goes on into the same files, with
// the time it was away as a gap, and asks for no stop.
TEST_F(OwnServerTest, ASoundServerThatRestartsLeavesAGapNotAStop)
{
    LogCapture logs;
    auto timings = fastTimings();
    timings.serverReturnInterval = 50ms;
    // A limit for a server that never starts, not a margin.
    timings.serverReturnLimit = 600000ms;
    auto service = makeService(m_address, timings);
    QSignalSpy interrupted(service.get(), &AudioRecordingService::recordingInterrupted);
    const QUrl url = run(service->startRecording());
    waitForBothTracks(*service);
    ASSERT_TRUE(playIntoBothTracks(*service, m_dir.path(), m_address));
    const double before = service->recordedDuration();

    m_clock.reset();
    m_server->stop();
    ASSERT_TRUE(waitUntil([&] {
        return logs.containsPrefix(QStringLiteral(
            "[AudioRecordingService] The sound server went away during the recording: reconnecting"));
    }));
    EXPECT_TRUE(logs.containsPrefix(QStringLiteral("[AudioRecordingService] System audio stream stopped: ")));
    EXPECT_TRUE(logs.containsPrefix(QStringLiteral("[AudioRecordingService] Mic stream stopped: ")));
    // The sinks' clock is not started again: it suspends the sinks while its own streams
    // connect, which would stall the recorder's new streams under them. The sinks are idle null
    // sinks now, whose monitors deliver late: the waits below count on no time.
    m_server->start();
    ASSERT_TRUE(m_server->ready());
    ASSERT_TRUE(waitUntil(
        [&] {
            return logs.containsPrefix(
                QStringLiteral("[AudioRecordingService] The sound server is back: the recording goes on"));
        },
        60000));
    EXPECT_TRUE(service->isRecording());
    // What plays now goes into the same recording.
    const double resumed = std::max(systemSeconds(*service), microphoneSeconds(*service));
    ASSERT_TRUE(playIntoBothTracks(*service, m_dir.path(), m_address));
    run(service->stopRecording());
    EXPECT_EQ(interrupted.count(), 0);

    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(url.toLocalFile()).fileName()});
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.05);
    EXPECT_GE(service->recordedDuration(), before + 2.0);
    // Both tones after the server came back, in the mix.
    const double from = std::max(resumed, before);
    EXPECT_GT(toneAmplitude(*audio, 440, from, audio->seconds()), 0.02)
        << "the system sound after the gap is lost";
    EXPECT_GT(toneAmplitude(*audio, 660, from, audio->seconds()), 0.02)
        << "the microphone after the gap is lost";
}

// A sound server that does not come back in time: the recording asks to be stopped, with the
// sentence for the screens, and its stop keeps what was recorded before the server went.
TEST_F(OwnServerTest, ASoundServerThatStaysAwayStopsTheRecordingAndKeepsItsSound)
{
    LogCapture logs;
    auto timings = fastTimings();
    timings.serverReturnInterval = 50ms;
    timings.serverReturnLimit = 300ms;
    auto service = makeService(m_address, timings);
    QSignalSpy interrupted(service.get(), &AudioRecordingService::recordingInterrupted);
    const QUrl url = run(service->startRecording());
    waitForBothTracks(*service);
    ASSERT_TRUE(playIntoBothTracks(*service, m_dir.path(), m_address));
    const auto progress = service->captureProgress();

    m_clock.reset();
    m_server->stop();
    ASSERT_TRUE(waitUntil([&] { return interrupted.count() == 1; }, 60000));
    EXPECT_EQ(interrupted.first().first().toString(),
              AudioRecordingError::soundServerLost().errorDescription());
    EXPECT_TRUE(
        logs.containsPrefix(QStringLiteral("[AudioRecordingService] The sound server did not come back: ")));
    EXPECT_TRUE(service->isRecording()) << "the owner stops it";

    run(service->stopRecording());
    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(url.toLocalFile()).fileName()});
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_GE(audio->seconds(), std::max(progress.system.seconds(), progress.microphone.seconds()) - 0.05);
    EXPECT_GT(toneAmplitude(*audio, 440, 0.0, audio->seconds()), 0.02);
    EXPECT_GT(toneAmplitude(*audio, 660, 0.0, audio->seconds()), 0.02);
}

// A server that accepts the connection and never answers keeps the main thread free: the
// service is made, lists its devices, starts and is destroyed while its workers still wait.
TEST_F(AudioServiceTest, HungServerNeverBlocksTheMainThread)
{
    HungSoundServer hung;
    auto timings = fastTimings();
    timings.serverConnectTimeout = std::chrono::minutes(30); // longer than the test may run
    auto service = makeService(hung.address(), timings);
    service->setCaptureMode(CaptureMode::microphone);
    service->refreshInputDevices();
    QCoro::Task<QUrl> starting = service->startRecording();
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(waitUntil([&] { return turned && hung.connections() >= 1; }));
    EXPECT_TRUE(service->isRecording()) << "the start did not wait for the server";
    EXPECT_TRUE(service->availableInputDevices().isEmpty());
    service.reset(); // abandons the connection attempt
    EXPECT_TRUE(waitUntil([&] { return starting.isReady(); }));
    EXPECT_TRUE(recordingFiles().isEmpty());
}

// Starts that cannot work on this machine's sound server.
struct StartFailure
{
    const char* name;
    bool serverWithoutDevices; // false: no server at all
    CaptureMode mode;
    AudioRecordingError::Kind expected;
};
void PrintTo(const StartFailure& c, std::ostream* os)
{
    *os << c.name;
}

class StartFailureTest : public AudioServiceTest, public ::testing::WithParamInterface<StartFailure>
{
};

TEST_P(StartFailureTest, ThrowsTheSentenceAndStaysIdle)
{
    const StartFailure c = GetParam();
    std::unique_ptr<PrivatePulseServer> server;
    QString address = QStringLiteral("unix:/nonexistent/corvinta/native");
    if (c.serverWithoutDevices) {
        server = std::make_unique<PrivatePulseServer>(QStringList{});
        ASSERT_TRUE(server->ready());
        address = server->address();
    }
    auto service = makeService(address);
    service->setCaptureMode(c.mode);
    EXPECT_FALSE(service->microphoneAuthorized());
    LogCapture logs;
    try {
        run(service->startRecording());
        ADD_FAILURE() << "the start succeeded";
    } catch (const AudioRecordingError& e) {
        EXPECT_EQ(e.kind(), c.expected);
        EXPECT_EQ(e.errorDescription(), QString::fromUtf8(e.what()));
        // The log says why, as the screens do.
        EXPECT_TRUE(logs.contains(QStringLiteral("[AudioRecordingService] The recording did not start: ") +
                                  e.errorDescription()));
    }
    EXPECT_FALSE(service->isRecording());
    const double clock = service->recordingDuration();
    spinFor(100);
    EXPECT_EQ(service->recordingDuration(), clock) << "the clock runs after a failed start";
    EXPECT_TRUE(recordingFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailureTest,
                         ::testing::Values(StartFailure{"NoServerMicrophone", false, CaptureMode::microphone,
                                                        AudioRecordingError::Kind::noInputDevice},
                                           StartFailure{"NoServerSystem", false, CaptureMode::systemAudio,
                                                        AudioRecordingError::Kind::soundServerUnavailable},
                                           StartFailure{"NoDevicesMicrophone", true, CaptureMode::microphone,
                                                        AudioRecordingError::Kind::noInputDevice},
                                           StartFailure{"NoDevicesSystem", true, CaptureMode::systemAudio,
                                                        AudioRecordingError::Kind::noOutputMonitor}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server of the test's own with two microphones, each fed by its own sink.
class DevicesTest : public AudioServiceTest
{
protected:
    void SetUp() override
    {
        AudioServiceTest::SetUp();
        m_server = std::make_unique<PrivatePulseServer>(QStringList{
            QStringLiteral("module-null-sink sink_name=out sink_properties=device.description=Speakers"),
            QStringLiteral("module-null-sink sink_name=feedA sink_properties=device.description=FeedA"),
            QStringLiteral("module-null-sink sink_name=feedB sink_properties=device.description=FeedB"),
            QStringLiteral("module-remap-source source_name=micA master=feedA.monitor "
                           "source_properties=device.description=MicA"),
            QStringLiteral("module-remap-source source_name=micB master=feedB.monitor "
                           "source_properties=device.description=MicB")});
        ASSERT_TRUE(m_server->ready());
        m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("out")});
        m_server->pactl({QStringLiteral("set-default-source"), QStringLiteral("micA")});
        m_baseOutputs = sourceOutputs(); // the remapped sources record their masters
        m_clock = std::make_unique<SoundCardClock>(
            QStringList{QStringLiteral("out"), QStringLiteral("feedA"), QStringLiteral("feedB")},
            QStringList{QStringLiteral("out.monitor"), QStringLiteral("feedA.monitor"),
                        QStringLiteral("feedB.monitor")},
            m_server->address());
    }
    void TearDown() override { m_clock.reset(); }
    QStringList ids(const AudioRecordingService& s) const
    {
        QStringList list;
        for (const auto& d : s.availableInputDevices())
            list << d.uniqueID;
        return list;
    }
    int sourceOutputs() const
    {
        return int(
            m_server
                ->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                .split(u'\n', Qt::SkipEmptyParts)
                .size());
    }
    int ourOutputs() const { return sourceOutputs() - m_baseOutputs - 3; }
    // The service asks the server on its workers: its lists arrive after its construction.
    std::unique_ptr<AudioRecordingService>
    makeListedService(AudioRecordingService::Timings timings = fastTimings())
    {
        auto service = makeService(m_server->address(), timings);
        EXPECT_TRUE(waitUntil([&] { return !service->currentOutputDeviceName().isEmpty(); }));
        return service;
    }
    std::unique_ptr<PrivatePulseServer> m_server;
    std::unique_ptr<SoundCardClock> m_clock;
    int m_baseOutputs = 0;
};

TEST_F(DevicesTest, ListsMicrophonesAndKeepsTheChoice)
{
    auto service = makeListedService();
    EXPECT_EQ(ids(*service), (QStringList{QStringLiteral("micA"), QStringLiteral("micB")}));
    EXPECT_EQ(service->availableInputDevices().first().localizedName, QStringLiteral("MicA"));
    EXPECT_EQ(service->property("availableInputDevices")
                  .toList()
                  .first()
                  .toMap()
                  .value(QStringLiteral("uniqueID"))
                  .toString(),
              QStringLiteral("micA"));
    EXPECT_EQ(service->selectedMicDeviceID(), std::nullopt);
    EXPECT_FALSE(m_settings->contains(AudioRecordingService::kSelectedMicSettingsKey));

    QSignalSpy changed(service.get(), &AudioRecordingService::selectedMicDeviceIDChanged);
    service->setSelectedMicDeviceID(QStringLiteral("micB"));
    EXPECT_EQ(m_settings->value(AudioRecordingService::kSelectedMicSettingsKey).toString(),
              QStringLiteral("micB"));
    EXPECT_EQ(changed.count(), 1);
    // The same choice again rewrites the key and tells no one.
    m_settings->remove(AudioRecordingService::kSelectedMicSettingsKey);
    service->setSelectedMicDeviceID(QStringLiteral("micB"));
    EXPECT_EQ(m_settings->value(AudioRecordingService::kSelectedMicSettingsKey).toString(),
              QStringLiteral("micB"));
    EXPECT_EQ(changed.count(), 1);

    // A new run reads the choice.
    service.reset();
    service = makeListedService();
    EXPECT_EQ(service->selectedMicDeviceID(), QStringLiteral("micB"));

    // The system default removes the key.
    service->setSelectedMicDeviceID(std::nullopt);
    EXPECT_FALSE(m_settings->contains(AudioRecordingService::kSelectedMicSettingsKey));
}

TEST_F(DevicesTest, UnpluggedChoiceIsDroppedByTheNextRefresh)
{
    const QString module =
        m_server
            ->pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                     QStringLiteral("source_name=headset"), QStringLiteral("master=feedB.monitor")})
            .trimmed();
    auto service = makeListedService();
    ASSERT_TRUE(ids(*service).contains(QStringLiteral("headset")));
    service->setSelectedMicDeviceID(QStringLiteral("headset"));

    m_server->pactl({QStringLiteral("unload-module"), module});
    // The list follows the server; the choice waits for a refresh.
    EXPECT_TRUE(waitUntil([&] { return !ids(*service).contains(QStringLiteral("headset")); }));
    EXPECT_EQ(service->selectedMicDeviceID(), QStringLiteral("headset"));
    QSignalSpy changed(service.get(), &AudioRecordingService::selectedMicDeviceIDChanged);
    service->refreshInputDevices();
    EXPECT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(service->selectedMicDeviceID(), std::nullopt);
    EXPECT_FALSE(m_settings->contains(AudioRecordingService::kSelectedMicSettingsKey));
}

TEST_F(DevicesTest, DefaultDeviceNamesFollowTheServer)
{
    auto service = makeListedService();
    EXPECT_EQ(service->currentOutputDeviceName(), QStringLiteral("Speakers"));
    EXPECT_EQ(service->currentInputDeviceName(), QStringLiteral("MicA"));
    const QStringList before = ids(*service);

    QSignalSpy outputChanged(service.get(), &AudioRecordingService::currentOutputDeviceNameChanged);
    m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("feedB")});
    EXPECT_TRUE(waitUntil([&] { return service->currentOutputDeviceName() == QStringLiteral("FeedB"); }));
    EXPECT_EQ(outputChanged.count(), 1);
    EXPECT_EQ(service->currentInputDeviceName(), QStringLiteral("MicA"));

    m_server->pactl({QStringLiteral("set-default-source"), QStringLiteral("micB")});
    EXPECT_TRUE(waitUntil([&] { return service->currentInputDeviceName() == QStringLiteral("MicB"); }));
    EXPECT_EQ(ids(*service), before);
}

TEST_F(DevicesTest, NamesEmptyWithoutAServerAndBackWhenItReturns)
{
    auto service = makeListedService();
    ASSERT_EQ(service->currentOutputDeviceName(), QStringLiteral("Speakers"));
    m_server.reset();
    EXPECT_TRUE(waitUntil([&] { return service->currentOutputDeviceName().isEmpty(); }));
    EXPECT_TRUE(service->availableInputDevices().isEmpty());
}

struct ChosenMic
{
    const char* name;
    const char* chosen; // "" for none
    const char* fedSink;
    bool deviceLogLine;
};
void PrintTo(const ChosenMic& c, std::ostream* os)
{
    *os << c.name;
}

class ChosenMicTest : public DevicesTest, public ::testing::WithParamInterface<ChosenMic>
{
};

TEST_P(ChosenMicTest, RecordsFromTheChosenOrTheDefaultInput)
{
    const ChosenMic c = GetParam();
    LogCapture logs;
    auto service = makeService(m_server->address());
    service->setCaptureMode(CaptureMode::microphone);
    if (*c.chosen)
        service->setSelectedMicDeviceID(QString::fromUtf8(c.chosen));
    const QString words = speech(QStringLiteral("w"), QStringLiteral("Testing the chosen microphone."));
    const QUrl url = run(service->startRecording());
    {
        Playback play(words, QString::fromUtf8(c.fedSink), m_server->address());
        ASSERT_TRUE(play.waitForEnd());
    }
    // The file holds what was captured up to the speech's end.
    const auto played = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto mic = service->captureProgress().microphone;
            return mic.firstCapture &&
                   *mic.firstCapture + std::chrono::duration<double>(mic.seconds()) >= played;
        },
        30000));
    run(service->stopRecording());
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4410), 0.05) << "the speech was not recorded";
    const bool logged = std::any_of(logs.lines().cbegin(), logs.lines().cend(), [](const QString& l) {
        return l.startsWith(QStringLiteral("[AudioRecordingService] Mic device set to "));
    });
    EXPECT_EQ(logged, c.deviceLogLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChosenMicTest,
                         ::testing::Values(ChosenMic{"Chosen", "micB", "feedB", true},
                                           ChosenMic{"NoChoice", "", "feedA", false},
                                           ChosenMic{"ChoiceNotOnTheServer", "ghost", "feedA", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevicesTest, SystemSoundAloneWhenNoMicrophoneWorks)
{
    LogCapture logs;
    // Only the output's monitor is left to record from.
    auto timings = fastTimings();
    timings.keepAliveAfterStop = 600000ms; // it ends by itself only for want of a microphone
    auto service = makeService(m_server->address(), timings);
    m_server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")});
    EXPECT_TRUE(waitUntil([&] { return service->availableInputDevices().isEmpty(); }));
    const QString words = speech(QStringLiteral("s"), QStringLiteral("System sound only."));
    const QUrl url = run(service->startRecording());
    {
        Playback play(words, QStringLiteral("out"), m_server->address());
        ASSERT_TRUE(play.waitForEnd());
    }
    run(service->stopRecording());
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[AudioRecordingService] Mic unavailable (system audio only): No microphone "
                       "found. Connect an audio input device and try again.")));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[AudioRecordingService] No mic track — exporting system audio only")));
    // The keep-alive after the stop has no microphone to hold, and says so.
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[AudioRecordingService] HFP keepalive not started: no microphone")));
    EXPECT_EQ(probe(url.toLocalFile()).codecName, QStringLiteral("aac"));
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4800), 0.05);
    EXPECT_EQ(recordingFiles(), QStringList{QFileInfo(url.toLocalFile()).fileName()});
}

TEST_F(DevicesTest, SystemSoundFollowsTheDefaultOutput)
{
    LogCapture logs;
    auto service = makeListedService();
    const QString tone = makeTone(m_dir.path(), QStringLiteral("tone"), 2.0, 440);
    run(service->startRecording());
    ASSERT_TRUE(waitUntil([&] { return systemSeconds(*service) > 0.5; }, 30000));

    // A headset is plugged in: it becomes the default output, and the meeting plays there.
    m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("feedB")});
    ASSERT_TRUE(waitUntil(
        [&] {
            return logs.contains(
                QStringLiteral("[AudioRecordingService] System audio follows the default output: FeedB"));
        },
        30000));
    const double switchedAt = systemSeconds(*service);
    {
        Playback play(tone, QStringLiteral("feedB"), m_server->address());
        ASSERT_TRUE(play.waitForEnd());
    }
    ASSERT_TRUE(waitUntil([&] { return systemSeconds(*service) > switchedAt + 2.0; }, 30000));
    const std::optional<AudioRecordingService::StoppedFiles> kept = run(service->stopRecordingQuick());
    ASSERT_TRUE(kept);
    ASSERT_TRUE(QFileInfo(kept->audio.toLocalFile()).fileName().startsWith(QStringLiteral(".tmp_sys_")));
    const auto audio = decodeAudioFile(kept->audio.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), systemSeconds(*service), 0.001);
    EXPECT_GT(rmsBetween(audio->samples, audio->channels, audio->sampleRateHz, switchedAt, audio->seconds()),
              0.05)
        << "the new output's sound is not in the recording";
}

// The screens read the recorder while the output switches under it, again and again: each
// switch is followed on a worker, replacing the recording's system stream, while the main
// thread handles the server's events and reads the recording's state. The file keeps all of
// it. (Under ThreadSanitizer this is where a read of the stream that a switch replaces shows.)
TEST_F(DevicesTest, TheScreensReadTheRecorderWhileTheOutputSwitchesAgainAndAgain)
{
    LogCapture logs;
    auto service = makeListedService();
    run(service->startRecording());
    ASSERT_TRUE(waitUntil([&] { return systemSeconds(*service) > 0.2; }, 30000));
    const auto followed = [&] {
        const QStringList lines = logs.lines();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith(
                QStringLiteral("[AudioRecordingService] System audio follows the default output: "));
        });
    };
    int reads = 0;
    for (int i = 0; i < 20; ++i) {
        const auto before = followed();
        m_server->pactl(
            {QStringLiteral("set-default-sink"), i % 2 ? QStringLiteral("out") : QStringLiteral("feedB")});
        ASSERT_TRUE(waitUntil(
            [&] {
                // What the screens and the panel read while the switch runs.
                reads += int(service->isRecording()) + int(service->shouldCapture());
                const auto progress = service->captureProgress();
                reads += int(progress.system.framesWritten >= 0) + int(service->recordedDuration() >= 0);
                reads += int(!service->currentOutputDeviceName().isNull());
                return followed() == before + 1;
            },
            30000))
            << "switch " << i;
    }
    EXPECT_GT(reads, 0);
    EXPECT_EQ(logs.firstWithPrefix(QStringLiteral("[AudioRecordingService] System audio could not follow")),
              QString());
    const std::optional<AudioRecordingService::StoppedFiles> kept = run(service->stopRecordingQuick());
    ASSERT_TRUE(kept);
    const auto audio = decodeAudioFile(kept->audio.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), systemSeconds(*service), 0.001);
}

// A headset microphone in its own format: 16 kHz mono.
TEST_F(DevicesTest, MonoMicrophoneAt16kHzWithAPause)
{
    m_server->pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                     QStringLiteral("source_name=headset"), QStringLiteral("master=feedB.monitor"),
                     QStringLiteral("rate=16000"), QStringLiteral("channels=1"),
                     QStringLiteral("channel_map=mono")});
    auto service = makeListedService();
    ASSERT_TRUE(waitUntil([&] { return ids(*service).contains(QStringLiteral("headset")); }));
    service->setSelectedMicDeviceID(QStringLiteral("headset"));
    service->setCaptureMode(CaptureMode::microphone);
    const QString tone = makeTone(m_dir.path(), QStringLiteral("tone"), 0.5, 440);

    const QUrl url = run(service->startRecording());
    ASSERT_TRUE(waitUntil([&] { return service->recordedDuration() >= 0.5; }, 30000));
    service->setIsPaused(true);
    {
        Playback play(tone, QStringLiteral("feedB"), m_server->address());
        ASSERT_TRUE(play.waitForEnd());
    }
    const double recordedDuringPause = service->recordedDuration();
    spinFor(300);
    EXPECT_NEAR(service->recordedDuration(), recordedDuringPause, 0.1) << "sound of the pause was recorded";
    service->setIsPaused(false);
    ASSERT_TRUE(waitUntil([&] { return service->recordedDuration() >= recordedDuringPause + 0.5; }, 30000));
    run(service->stopRecording());

    const ProbedFormat format = probe(url.toLocalFile());
    EXPECT_EQ(format.sampleRateHz, 16000);
    EXPECT_EQ(format.channels, 1);
    const auto audio = decodeAudioFile(url.toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), service->recordedDuration(), 0.001);
    EXPECT_NEAR(audio->seconds(), microphoneSeconds(*service), 0.001);
    EXPECT_LT(peakWindowRms(audio->samples, audio->channels, 800), 0.01)
        << "the tone of the pause is in the file";
    // Blocks of the stream's own format: a level for every 85 ms of sound, not for every
    // half second. A source that stalls on a loaded machine has its gap filled with silence,
    // which brings no level: the bound leaves room for that and still tells the two apart.
    EXPECT_GE(service->audioLevels().size(), int(service->recordedDuration() / 0.25));
}

// The keep-alive's log lines so far, without the component's prefix, each start named by the
// end it announced: before a capture (at most `beforeCapture`) or after a stop (longer).
QStringList keepAliveLines(const LogCapture& logs, std::chrono::milliseconds beforeCapture)
{
    const QString prefix = QStringLiteral("[AudioRecordingService] HFP keepalive ");
    const QRegularExpression started(QStringLiteral("^started \\(auto-stop in ([0-9.]+) s\\)$"));
    QStringList lines;
    for (const QString& line : logs.lines()) {
        if (!line.startsWith(prefix))
            continue;
        const QString text = line.mid(prefix.size());
        const QRegularExpressionMatch match = started.match(text);
        if (!match.hasMatch())
            lines << text;
        else if (match.captured(1).toDouble() <= std::chrono::duration<double>(beforeCapture).count())
            lines << QStringLiteral("started before a capture");
        else
            lines << QStringLiteral("started after a stop");
    }
    return lines;
}
std::string keepAliveText(const LogCapture& logs, std::chrono::milliseconds beforeCapture)
{
    return keepAliveLines(logs, beforeCapture).join(QStringLiteral(" | ")).toStdString();
}

// Each keep-alive is said to start and to end once, truthfully, and the server shows it
// exactly while it runs. Every recording outlasts the end set for the keep-alive before its
// capture: an end left armed after the capture took over would show as a second end. (The
// capture takes over before that end, or on a busy machine the end comes first: either is
// one end.)
TEST_F(DevicesTest, KeepAliveHoldsTheMicrophoneAroundRecordings)
{
    LogCapture logs;
    auto timings = fastTimings();
    timings.keepAliveBeforeCapture = 300ms;
    timings.keepAliveAfterStop = 600000ms; // longer than the test runs
    auto service = makeService(m_server->address(), timings);
    service->setCaptureMode(CaptureMode::microphone);
    auto recordPastTheCapturesEnd = [&] {
        run(service->startRecording());
        // The microphone starts after the keep-alive was asked for: this is later than its end.
        ASSERT_TRUE(waitUntil([&] { return microphoneSeconds(*service) > 0.5; }, 30000));
        // The server lists streams a moment after they connect or end: wait for what it shows.
        EXPECT_TRUE(waitUntil([&] { return ourOutputs() == 1; }))
            << "the keep-alive outlived the capture's start";
        run(service->stopRecording());
        EXPECT_TRUE(waitUntil([&] { return ourOutputs() == 1; })) << "no keep-alive after the stop";
    };

    recordPastTheCapturesEnd();
    // A recording soon after takes over from the running keep-alive without a new one.
    recordPastTheCapturesEnd();
    service.reset();
    EXPECT_TRUE(waitUntil([&] { return ourOutputs() == 0; })) << "the keep-alive outlived the service";
    const QString first =
        QStringLiteral("(started before a capture \\| stopped \\((the recording has the "
                       "microphone|its time is up)\\)|stopped before it started \\(its time "
                       "is up\\))");
    const QString takenOver =
        QStringLiteral("stopped \\((the recording has the microphone|its time is up)\\)");
    const QRegularExpression expected(
        QStringLiteral("^") + first + QStringLiteral(" \\| started after a stop \\| ") + takenOver +
        QStringLiteral(" \\| started after a stop \\| stopped \\(the recorder is "
                       "closing\\)$"));
    const std::string lines = keepAliveText(logs, timings.keepAliveBeforeCapture);
    EXPECT_TRUE(expected.match(QString::fromStdString(lines)).hasMatch()) << lines;
}

TEST_F(DevicesTest, KeepAliveStopsByItselfAfterItsTime)
{
    LogCapture logs;
    auto timings = fastTimings();
    timings.keepAliveBeforeCapture = 600000ms; // the capture takes over from it
    timings.keepAliveAfterStop = 300ms;
    auto service = makeService(m_server->address(), timings);
    service->setCaptureMode(CaptureMode::microphone);
    run(service->startRecording());
    run(service->stopRecording());
    // Its end counts from the stop: the connect may take longer on a busy machine. Either way
    // it ends by itself and says so, and the server no longer shows it.
    const QStringList ends{QStringLiteral("stopped (its time is up)"),
                           QStringLiteral("stopped before it started (its time is up)")};
    auto lines = [&] { return keepAliveLines(logs, timings.keepAliveBeforeCapture); };
    auto ended = [&] {
        return lines().size() > 3 || (lines().size() == 3 && !lines().last().startsWith(u"started"));
    };
    ASSERT_TRUE(waitUntil(ended, 60000)) << keepAliveText(logs, timings.keepAliveBeforeCapture);
    EXPECT_TRUE(ends.contains(lines().last())) << keepAliveText(logs, timings.keepAliveBeforeCapture);
    EXPECT_TRUE(waitUntil([&] { return ourOutputs() == 0; })) << "the keep-alive did not stop";
}

// The end of a keep-alive comes while its connect is held back: the sound server is held still
// from the moment the stop asks for the keep-alive. The stop returns without it, and once the
// server answers, the keep-alive is not made.
TEST_F(DevicesTest, KeepAliveWhoseTimeEndsWhileItConnectsNeverRuns)
{
    LogCapture logs;
    auto timings = fastTimings();
    timings.keepAliveBeforeCapture = 600000ms; // the capture takes over from it
    timings.keepAliveAfterStop = 300ms;
    auto service = makeService(m_server->address(), timings);
    service->setCaptureMode(CaptureMode::microphone);
    run(service->startRecording());
    logs.whenLogged(QStringLiteral("[AudioRecordingService] Mic capture finalized"),
                    [&] { m_server->pause(); });
    auto stopping = service->stopRecording();
    // Only the keep-alive's end can let the stop return while the server is held.
    EXPECT_TRUE(waitUntil([&] { return stopping.isReady(); }, 30000))
        << "the stop waited for the held server";
    m_server->resume();
    EXPECT_TRUE(
        waitUntil([&] { return keepAliveLines(logs, timings.keepAliveBeforeCapture).size() >= 3; }, 30000));
    EXPECT_EQ(keepAliveText(logs, timings.keepAliveBeforeCapture),
              "started before a capture | stopped (the recording has the microphone) | "
              "stopped before it started (its time is up)");
    EXPECT_TRUE(waitUntil([&] { return ourOutputs() == 0; }));
}

// The service is destroyed while the keep-alive that a stop asked for connects: while the
// server is held still, or once the server has made the stream but before its start has come
// back to the service. The destructor does not wait for the held server, and the keep-alive
// ends with it.
struct KeepAliveAtDestruction
{
    const char* name;
    bool serverMadeTheStream; // false: the server is held still at the destruction
};
void PrintTo(const KeepAliveAtDestruction& c, std::ostream* os)
{
    *os << c.name;
}

class KeepAliveDestructionTest : public DevicesTest,
                                 public ::testing::WithParamInterface<KeepAliveAtDestruction>
{
};

TEST_P(KeepAliveDestructionTest, EndsTheKeepAliveAndDoesNotWaitForTheServer)
{
    const KeepAliveAtDestruction c = GetParam();
    LogCapture logs;
    auto timings = fastTimings();
    timings.keepAliveBeforeCapture = 600000ms; // the capture takes over from it
    timings.keepAliveAfterStop = 600000ms;
    timings.serverOperationTimeout = std::chrono::minutes(30); // longer than the test may run
    auto service = makeService(m_server->address(), timings);
    service->setCaptureMode(CaptureMode::microphone);
    run(service->startRecording());
    logs.whenLogged(QStringLiteral("[AudioRecordingService] Mic capture finalized"),
                    [&] { m_server->pause(); });
    auto stopping = service->stopRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return logs.contains(QStringLiteral("[AudioRecordingService] Mic capture finalized")); },
        30000));
    if (c.serverMadeTheStream) {
        // From here on the event loop does not turn: the start cannot come back to the service.
        m_server->resume();
        QDeadlineTimer limit(30000);
        while (ourOutputs() != 1 && !limit.hasExpired())
            QThread::msleep(10);
        ASSERT_EQ(ourOutputs(), 1) << "the server did not make the keep-alive's stream";
    }
    // A held server is let go only should the destructor wait for it (then the test fails).
    std::mutex mutex;
    std::condition_variable destroyed;
    bool done = false;
    bool waitedForTheServer = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!destroyed.wait_for(lock, 60s, [&] { return done; }) && !c.serverMadeTheStream) {
            waitedForTheServer = true;
            m_server->resume();
        }
    });
    service.reset();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    destroyed.notify_all();
    watchdog.join();
    EXPECT_FALSE(waitedForTheServer) << "the destructor waited for the held server";
    EXPECT_EQ(keepAliveText(logs, timings.keepAliveBeforeCapture),
              "started before a capture | stopped (the recording has the microphone) | "
              "stopped before it started (the recorder is closing)");
    EXPECT_TRUE(waitUntil([&] { return stopping.isReady(); })) << "the stop did not return";
    if (!c.serverMadeTheStream)
        m_server->resume();
    EXPECT_TRUE(waitUntil([&] { return ourOutputs() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepAliveDestructionTest,
                         ::testing::Values(KeepAliveAtDestruction{"ServerHeld", false},
                                           KeepAliveAtDestruction{"StreamMadeStartNotBack", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A capture that cannot start after a stop (its microphone is unplugged as the start reaches
// for it) leaves the keep-alive of that stop to end by itself, at the end the capture set.
TEST_F(DevicesTest, KeepAliveEndsWhenTheCaptureCannotStart)
{
    LogCapture logs;
    auto timings = fastTimings();
    timings.keepAliveBeforeCapture = 300ms;
    timings.keepAliveAfterStop = 600000ms;
    auto service = makeListedService(timings);
    service->setCaptureMode(CaptureMode::microphone);
    service->setSelectedMicDeviceID(QStringLiteral("micB"));
    run(service->startRecording());
    run(service->stopRecording());
    ASSERT_TRUE(waitUntil([&] { return ourOutputs() == 1; })) << "no keep-alive after the stop";

    QString module;
    for (const QString& line :
         m_server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
             .split(u'\n'))
        if (line.contains(QStringLiteral("source_name=micB")))
            module = line.section(u'\t', 0, 0);
    ASSERT_FALSE(module.isEmpty());
    const qsizetype linesBefore = keepAliveLines(logs, timings.keepAliveBeforeCapture).size();
    logs.whenLogged(QStringLiteral("[AudioRecordingService] Mic device set to sound server source micB"),
                    [&] {
                        m_server->pactl({QStringLiteral("unload-module"), module});
                        --m_baseOutputs; // micB recorded its master
                    });
    try {
        run(service->startRecording());
        ADD_FAILURE() << "the capture started without its microphone";
    } catch (const AudioRecordingError& e) {
        EXPECT_EQ(e.kind(), AudioRecordingError::Kind::engineStartFailed);
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            return keepAliveLines(logs, timings.keepAliveBeforeCapture)
                       .mid(linesBefore)
                       .contains(u"stopped (its time is up)") &&
                   ourOutputs() == 0;
        },
        30000))
        << "the keep-alive outlived the failed start: "
        << keepAliveText(logs, timings.keepAliveBeforeCapture);
}

} // namespace
