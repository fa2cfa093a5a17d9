#pragma once
// Records a meeting's sound into files: the microphone alone (one CAF file), or the computer's
// sound output together with the microphone (two hidden CAF working files, mixed into one M4A
// file at the stop). Publishes a live input level, the recording clock and the devices.
//
//   AudioRecordingService audio(settings, dataFolder);
//   QUrl file = co_await audio.startRecording();   // throws AudioRecordingError
//   audio.setIsPaused(true); … audio.setIsPaused(false);
//   co_await audio.stopRecording();                // the final file is complete
//
// Threads:
// - The object lives on the main thread; every member is called and every property changes
//   there. Nothing on the main thread waits for the sound server: the blocking steps of a start,
//   a stop, the device lists, the reconnection and the keep-alive run on the worker pool and
//   resume on the main thread.
// - The sound server's thread ("corv.pulse") delivers sample buffers; each is copied onto a
//   serial queue ("corv.audio.sys", "corv.audio.mic") and the callback returns. The queues write
//   the files and post levels to the main thread without waiting for it. Flags shared with them
//   are atomics; the pause list is guarded by a mutex the main thread holds only to append. The
//   system stream is guarded by its session's stream mutex, which the main thread never waits
//   for.
// - The destructor waits for the work it started on the pool and completes a stop in flight,
//   after abandoning what waits for the sound server; a coroutine of the service resumed
//   afterwards returns at once.
// Each part states its own thread rules: the session and its streams (AudioRecordingSession.h),
// the stop and mix (AudioRecordingMix.h), the keep-alive (AudioRecordingKeepAlive.h), the
// devices (AudioRecordingDevices.h) and the pool jobs (AudioRecordingWorkers.h).
// Ownership: the sound server connection, both queues and the keep-alive stream are owned
// here; each recording's streams and writers belong to its session, which the stop takes over.
#include "AudioRecordingError.h"
#include "CaptureMode.h"
#include "DataFolder.h"
#include "SettingsKeys.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvinta {

class PulseAudioContext;
class PulseRecordStream;
class SettingsStore;
class SerialQueue;

// One microphone of the device list.
struct AudioInputDevice
{
    QString uniqueID;      // the sound server's source name; what the settings keep
    QString localizedName; // its description
    bool operator==(const AudioInputDevice&) const = default;
};

// What a stop leaves on disk.
struct StoppedRecordingFiles
{
    // The file holding the recording. After stopRecording(): the final file, or the system
    // working file when the mix failed with both tracks on disk. After stopRecordingQuick():
    // the final file in microphone mode, the system working file in system-sound mode, or
    // the microphone working file when no system sound arrived.
    QUrl audio;
    // The microphone working file beside the system working file, when both hold sound and
    // were not mixed (see mixKeptWorkingFiles()), and where the mix places its first sample
    // relative to the first sample of `audio` (seconds, pauses left out; negative when the
    // microphone began first).
    std::optional<QUrl> microphone;
    double microphoneStartSeconds = 0;
};

class AudioRecordingService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(float currentAudioLevel READ currentAudioLevel NOTIFY currentAudioLevelChanged)
    Q_PROPERTY(QList<float> audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(double recordedDuration READ recordedDuration NOTIFY recordedDurationChanged)
    Q_PROPERTY(corvinta::CaptureModes::CaptureMode captureMode READ captureMode WRITE setCaptureMode NOTIFY
                   captureModeChanged)
    Q_PROPERTY(
        QVariantList availableInputDevices READ availableInputDeviceList NOTIFY availableInputDevicesChanged)
    Q_PROPERTY(QString selectedMicDeviceID READ selectedMicDeviceIDText WRITE setSelectedMicDeviceIDText
                   NOTIFY selectedMicDeviceIDChanged)
    Q_PROPERTY(
        QString currentInputDeviceName READ currentInputDeviceName NOTIFY currentInputDeviceNameChanged)
    Q_PROPERTY(
        QString currentOutputDeviceName READ currentOutputDeviceName NOTIFY currentOutputDeviceNameChanged)
public:
    static inline const QString kSelectedMicSettingsKey = QString::fromUtf16(SettingsKeys::selectedMicDevice);

    struct Timings
    {
        std::chrono::milliseconds clockInterval{100};
        std::chrono::milliseconds keepAliveBeforeCapture{5000}; // keep-alive started for a capture
        std::chrono::milliseconds keepAliveSettle{1000};        // the capture's wait after starting it
        std::chrono::milliseconds keepAliveAfterStop{30000};
        std::chrono::milliseconds engineRetryDelay{500};
        std::chrono::milliseconds serverConnectTimeout{5000};
        // How long a query of the server, or a stream's start, waits for its answer.
        std::chrono::milliseconds serverOperationTimeout{5000};
        std::chrono::milliseconds reconnectInterval{3000}; // while the sound server is gone
        // While the sound server is gone during a recording: how often it is tried again, and
        // how long the recording waits for it before it asks to be stopped.
        std::chrono::milliseconds serverReturnInterval{500};
        std::chrono::milliseconds serverReturnLimit{10000};
        // How long a stop waits for the sound captured before it, which the server delivers
        // after its latency (milliseconds on hardware, up to 2 s on an idle virtual output).
        std::chrono::milliseconds stopFlushLimit{2500};
        // The blocks of sound each stream delivers, each with its level: short enough for a
        // lively meter, long enough that capture costs little CPU (a microphone block is about
        // 4096 frames at 48 kHz).
        std::chrono::milliseconds systemBlock{50};
        std::chrono::milliseconds microphoneBlock{85};
    };

    // settings: the user's settings, outliving the service. dataFolder: the recordings go into
    // its "recordings" folder. soundServerAddress: a libpulse server string; empty takes the
    // user's default server.
    AudioRecordingService(SettingsStore& settings, corvinta::DataFolder dataFolder,
                          QObject* parent = nullptr);
    AudioRecordingService(SettingsStore& settings, corvinta::DataFolder dataFolder, Timings timings,
                          QString soundServerAddress, QObject* parent = nullptr);
    ~AudioRecordingService() override; // a running recording is stopped; its files stay

    // Returns the final file's location. Throws AudioRecordingError.
    QCoro::Task<QUrl> startRecording();
    using StoppedFiles = StoppedRecordingFiles;
    // Returns once the final file is complete (in system-sound mode after the mix), or once the
    // mix has failed and the working files are kept. Never fails; none when no recording ran.
    QCoro::Task<std::optional<StoppedFiles>> stopRecording();
    // For quitting during a recording: no mix, no keep-alive; both working files stay (see
    // mixKeptWorkingFiles()). None when no recording ran.
    QCoro::Task<std::optional<StoppedFiles>> stopRecordingQuick();
    // The quick stop done on the calling thread, for an end of the process that no event loop
    // follows (the display went away): it blocks until the files are closed (the server's
    // last sound, at most stopFlushLimit). None when no recording ran, or while one is still
    // starting (its files are left for the next start's recovery).
    std::optional<StoppedFiles> stopRecordingNow();
    // Mixes the two working files that a quick stop kept into the recording's final file
    // ("meeting_" + the working files' time stamp + ".m4a", beside them), placed as the stop
    // would have placed them. Returns the final file when the mix used all of both; otherwise
    // none, and no final file is left. The working files stay either way: the caller removes
    // them once its meeting points at the final file. Blocking and CPU-bound: call it on a
    // worker thread.
    static std::optional<QUrl> mixKeptWorkingFiles(const QUrl& systemFile, const QUrl& microphoneFile,
                                                   double microphoneStartSeconds);

    // Whether a recording's files may still be written: a start or a recording under way, or a
    // stop whose capture has not ended (its working files are not flushed yet). A stop that is
    // only mixing has closed them. recordingFilesClosed() follows the end of each stop's capture.
    bool hasOpenRecordingFiles() const;
    // For a quit that does not wait for the mixes: from now on a running mix stops at its next
    // block and a stop mixes nothing; each stop keeps its working files as after a failed mix
    // (see stopRecording()), and so does the destructor. It cannot be undone.
    void leaveUnfinishedMixes();

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    // Pausing closes the capture gate (buffers are dropped) and stops the clock; resuming
    // opens it again.
    void setIsPaused(bool paused);
    bool shouldCapture() const;
    float currentAudioLevel() const { return m_currentAudioLevel; }
    QList<float> audioLevels() const { return m_audioLevels; }
    // Seconds since the start; stands still during a pause and then jumps by the paused time.
    double recordingDuration() const { return m_recordingDuration; }
    // Seconds of sound recorded, pauses left out: the length of the final file (the two
    // working files placed as the mix places them), the meeting's duration. Follows the
    // writing during the recording and is final when stopRecording() returns.
    double recordedDuration() const { return m_recordedDuration; }
    CaptureMode captureMode() const { return m_captureMode; }
    void setCaptureMode(CaptureMode mode); // between recordings

    // Devices
    QList<AudioInputDevice> availableInputDevices() const { return m_availableInputDevices; }
    std::optional<QString> selectedMicDeviceID() const { return m_selectedMicDeviceID; }
    // Every call writes the settings key (removes it for none); observers hear of changes only.
    void setSelectedMicDeviceID(const std::optional<QString>& uniqueID);
    QString currentInputDeviceName() const { return m_currentInputDeviceName; }
    QString currentOutputDeviceName() const { return m_currentOutputDeviceName; }
    // Lists the microphones again and drops a choice that is no longer present. The lists and
    // names change once the server has answered.
    Q_INVOKABLE void refreshInputDevices();

    // Whether the microphone may be recorded: the sound server answers and lists an input.
    // Blocks for the server's answer: the service calls it on its workers only.
    bool microphoneAuthorized();

    // What each file of the running or the last recording holds so far, as its queue wrote it.
    struct TrackProgress
    {
        int64_t framesWritten = 0; // silence for spans the source missed included
        int sampleRateHz = 0;      // 0 before the file exists
        std::optional<std::chrono::steady_clock::time_point> firstCapture; // its first frame
        double seconds() const { return sampleRateHz ? double(framesWritten) / sampleRateHz : 0.0; }
    };
    struct CaptureProgress
    {
        TrackProgress system;
        TrackProgress microphone;
    };
    CaptureProgress captureProgress() const;
    // Where the sound of the recording that the last startRecording() call began starts: the
    // capture time of the first frame of its file (in system-sound mode the earlier track's,
    // where the mix puts time 0), none until a frame is written. The recording is made by the
    // call itself, before it first waits, so ask right after calling. The function may be
    // called from any thread, also after the recording and the service are gone (it then
    // answers none).
    std::function<std::optional<std::chrono::steady_clock::time_point>()> soundOrigin() const;

Q_SIGNALS:
    void isRecordingChanged();
    void isPausedChanged();
    void currentAudioLevelChanged();
    void audioLevelsChanged();
    void recordingDurationChanged();
    void recordedDurationChanged();
    void captureModeChanged();
    void availableInputDevicesChanged();
    void selectedMicDeviceIDChanged();
    void currentInputDeviceNameChanged();
    void currentOutputDeviceNameChanged();
    void startFinished(); // internal: a start has ended, successfully or not
    // A stop's capture has ended: its files are complete on disk (before the mix).
    void recordingFilesClosed();
    // The running recording cannot go on (its sound server went away and did not come back in
    // time): the owner stops it, which keeps what its files hold. `message` is the sentence
    // for the screens (AudioRecordingError::soundServerLost()).
    void recordingInterrupted(const QString& message);

private:
    struct Session;
    using Clock = std::chrono::steady_clock;

    QCoro::Task<void> startSystemAudioCapture(std::shared_ptr<Session> session);
    QCoro::Task<void> startMicCapture(std::shared_ptr<Session> session, QString path);
    std::unique_ptr<PulseRecordStream> makeSystemStream(const std::shared_ptr<Session>& session,
                                                        const QString& monitorSource);
    void followDefaultOutput(const std::shared_ptr<Session>& session); // switches on the pool
    // What a quick stop leaves, once the session's capture has finished.
    static StoppedFiles keptWorkingFiles(const Session& session);
    // sameFormatAs: a stream whose rate and channel count the new one keeps (the file's); none:
    // the source's own.
    std::unique_ptr<PulseRecordStream> makeMicStream(const std::shared_ptr<Session>& session,
                                                     const QString& source,
                                                     const PulseRecordStream* sameFormatAs);
    // A stream of the running recording ended by itself (main thread).
    void streamEnded(const std::shared_ptr<Session>& session);
    QCoro::Task<void> keepRecordingThroughServerLoss(std::shared_ptr<Session> session);
    // Worker: connects again and gives the recording new streams for the ones that ended. True
    // once every stream it had runs again (or the recording has stopped meanwhile).
    bool resumeStreams(const std::shared_ptr<Session>& session,
                       const std::optional<QString>& chosenMicrophone);
    void handleSysBuffer(const std::shared_ptr<Session>& session, const std::vector<float>& samples,
                         Clock::time_point captureStart);
    void handleMicBuffer(const std::shared_ptr<Session>& session, const std::vector<float>& samples,
                         int sampleRateHz, int channels, Clock::time_point captureStart);
    void publishLevel(float level);
    // The keep-alive (see the top of this file), main thread only. requestKeepAlive() sets its
    // end `stopAfter` from now and connects it when idle; keepAliveSettled() returns once no
    // connect is under way; stopKeepAlive() returns it to idle, saying why in the log.
    struct KeepAliveAttempt;
    enum class KeepAliveState { idle, connecting, running };
    void requestKeepAlive(std::chrono::milliseconds stopAfter);
    QCoro::Task<void> keepAliveSettled();
    void stopKeepAlive(const QString& reason);
    void keepAliveConnected(const std::shared_ptr<KeepAliveAttempt>& attempt,
                            const std::optional<QString>& error);
    void finishCapture(const std::shared_ptr<Session>& session); // worker: streams, queues, files
    void mixAudio(const std::shared_ptr<Session>& session);      // worker
    void endSessionState();
    void tick();
    double recordedSeconds(const Session& session) const;
    std::optional<QString> sourceForDeviceID(const QString& uniqueID); // blocking
    bool ensureConnected();                                            // blocking
    struct DeviceSnapshot;
    DeviceSnapshot queryDevices(); // blocking
    void requestDeviceRefresh(bool dropMissingChoice);
    void applyDevices(const DeviceSnapshot& snapshot, bool dropMissingChoice);
    void installDeviceListeners();
    // Runs `work` on the worker pool, counted so that the destructor can wait for it.
    template <typename Work> auto runOffThread(Work work);
    void waitForWorkers();

    void setIsRecording(bool value);
    void setRecordingDuration(double value);
    void setRecordedDuration(double value);
    QVariantList availableInputDeviceList() const;
    QString selectedMicDeviceIDText() const { return m_selectedMicDeviceID.value_or(QString()); }
    void setSelectedMicDeviceIDText(const QString& id);

    SettingsStore& m_settings;
    const corvinta::DataFolder m_dataFolder;
    Timings m_timings;

    bool m_isRecording = false;
    bool m_isPaused = false;
    float m_currentAudioLevel = 0;
    QList<float> m_audioLevels;
    double m_recordingDuration = 0;
    double m_recordedDuration = 0;
    CaptureMode m_captureMode = CaptureMode::systemAudio;
    QList<AudioInputDevice> m_availableInputDevices;
    std::optional<QString> m_selectedMicDeviceID;
    QString m_currentInputDeviceName;
    QString m_currentOutputDeviceName;
    bool m_deviceListenersInstalled = false;
    bool m_deviceRefreshPending = false;
    bool m_deviceRefreshRunning = false; // a device query is on the pool
    bool m_deviceRefreshAgain = false;   // asked for meanwhile
    bool m_deviceRefreshDrop = false;    // the next refresh drops a missing choice

    bool m_starting = false;
    std::shared_ptr<Session> m_session;     // the running recording
    std::shared_ptr<Session> m_lastSession; // the running or the last one, for its progress
    QList<std::shared_ptr<Session>> m_stopsInFlight;
    // Gone once the destructor has begun: coroutines resumed later see it and return.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::mutex m_workersMutex;
    std::condition_variable m_workersDone;
    int m_workers = 0; // jobs of runOffThread() not yet ended; guarded by m_workersMutex
    std::atomic<bool> m_shuttingDown{false};      // the destructor has begun: no new connection
    std::atomic<bool> m_mixesLeftForLater{false}; // see leaveUnfinishedMixes(); read by the mixes
    QTimer m_clock;
    std::optional<Clock::time_point> m_startTime;
    QTimer m_keepAliveTimer; // the keep-alive's end: active exactly while it connects or runs
    QTimer m_reconnectTimer;

    // Declared in construction order; destroyed in reverse: the keep-alive stream before the
    // queues, the queues before the server connection the streams use.
    std::unique_ptr<PulseAudioContext> m_pulse;
    std::unique_ptr<corvinta::SerialQueue> m_sysQueue;
    std::unique_ptr<corvinta::SerialQueue> m_micQueue;
    // Main thread only. The attempts whose start has not come back, the current one (while
    // connecting) among them; each one's stream is the pool's until then. The running stream.
    KeepAliveState m_keepAliveState = KeepAliveState::idle;
    QList<std::shared_ptr<KeepAliveAttempt>> m_keepAliveAttempts;
    std::shared_ptr<KeepAliveAttempt> m_keepAliveAttempt;
    std::unique_ptr<PulseRecordStream> m_keepAliveStream;
    // Finished when the current connect ends (keepAliveSettled() waits for it), or by the
    // destructor.
    QPromise<void> m_keepAliveConnectEnd;
};

} // namespace corvinta
