// The recorder's life and its clock: construction, the destructor, the start of a recording,
// pausing, and the figures the screens show. The session and its streams, the stop and mix,
// the keep-alive and the devices live in files of their own (AudioRecording*.cpp).
#include "AudioRecordingService.h"

#include "AudioRecordingKeepAlive.h"
#include "AudioRecordingSession.h"
#include "AudioRecordingWorkers.h"
#include "Log.h"
#include "PulseAudioContext.h"
#include "RecordingFiles.h"
#include "SerialQueue.h"
#include "SettingsStore.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>

namespace corvinta {

void recordingsession::log(const QString& text)
{
    corvinta::logLine(u"AudioRecordingService", text);
}

// The session's constants and the recorder's log helper.
using namespace recordingsession;

AudioRecordingService::AudioRecordingService(SettingsStore& settings, corvinta::DataFolder dataFolder,
                                             QObject* parent)
    : AudioRecordingService(settings, std::move(dataFolder), Timings{}, QString(), parent)
{
}

// The members are initialised in the header's declaration order, so the server connection exists
// before the queues. The body only wires timers and the first device query; nothing here waits for
// the sound server.
AudioRecordingService::AudioRecordingService(SettingsStore& settings, corvinta::DataFolder dataFolder,
                                             Timings timings, QString soundServerAddress, QObject* parent)
    : QObject(parent), m_settings(settings), m_dataFolder(std::move(dataFolder)), m_timings(timings),
      m_pulse(std::make_unique<PulseAudioContext>(std::move(soundServerAddress), QStringLiteral("Corvinta"),
                                                  timings.serverOperationTimeout)),
      m_sysQueue(std::make_unique<corvinta::SerialQueue>(QStringLiteral("corv.audio.sys"))),
      m_micQueue(std::make_unique<corvinta::SerialQueue>(QStringLiteral("corv.audio.mic")))
{
    m_clock.setInterval(m_timings.clockInterval);
    connect(&m_clock, &QTimer::timeout, this, &AudioRecordingService::tick);
    m_keepAliveTimer.setSingleShot(true);
    m_keepAliveTimer.setTimerType(Qt::PreciseTimer); // its end is what the log announces
    connect(&m_keepAliveTimer, &QTimer::timeout, this,
            [this] { stopKeepAlive(QStringLiteral("its time is up")); });
    // While the server is gone, each refresh (on the pool) tries to connect again.
    m_reconnectTimer.setInterval(m_timings.reconnectInterval);
    // Passing false keeps the chosen microphone while the server is gone; an empty list during an
    // outage would otherwise discard the user's choice.
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] { requestDeviceRefresh(false); });

    // An empty stored value counts as no choice. The member is set directly, so loading neither
    // writes the settings key back nor emits a change signal.
    if (m_settings.contains(kSelectedMicSettingsKey)) {
        const QString id = m_settings.value(kSelectedMicSettingsKey).toString();
        if (!id.isEmpty())
            m_selectedMicDeviceID = id;
    }
    installDeviceListeners();
    requestDeviceRefresh(true);
}

// Abandoning comes before the wait: a job blocked on the server could otherwise hold the
// destructor for its whole timeout, 5 s by default. The wait ends when the job count, guarded by
// the same mutex, reaches 0; with no jobs it returns at once.
void AudioRecordingService::waitForWorkers()
{
    // What waits for the server gives up at once, now and later: the jobs end without it.
    m_pulse->abandonCalls();
    std::unique_lock lock(m_workersMutex);
    m_workersDone.wait(lock, [this] { return m_workers == 0; });
}

// The order matters: first everything that could start new work is cut off, then the pool is
// waited for, then the captures are finished on this thread, and only then are the streams closed.
// Members, the server connection among them, are destroyed after this body.
AudioRecordingService::~AudioRecordingService()
{
    // Expires the weak pointers that suspended coroutines hold, so one that resumes later returns
    // before it touches a member.
    m_alive.reset();
    m_pulse->setEventHandler({});
    m_clock.stop();
    // Must come before the wait, since it marks a connect still under way as stopped.
    stopKeepAlive(QStringLiteral("the recorder is closing"));
    m_reconnectTimer.stop();
    // Every job on the pool ends at once; then nothing but this thread touches the sessions
    // and the keep-alive's attempts.
    m_shuttingDown = true;
    waitForWorkers();
    // A session still held here was not taken over by a stop. Its gate is closed and its end time
    // set before finishing, and it is not mixed: in system-sound mode its working files stay as
    // they are.
    if (m_session) {
        m_session->shouldCapture = false;
        m_session->stopAtNs = toNanoseconds(Clock::now());
        finishCapture(m_session);
    }
    // A stop in flight is completed here: its coroutine will not resume.
    for (const std::shared_ptr<Session>& session : std::as_const(m_stopsInFlight)) {
        finishCapture(session);
        // A quick stop is meant to leave its working files unmixed, and a settled session already
        // has its result, so neither is mixed here.
        if (session->mode == CaptureMode::systemAudio && !session->quickStop && !session->settled)
            mixAudio(session);
    }
    // The streams use the server connection; coroutine frames may hold their sessions longer.
    auto closeStreams = [](const std::shared_ptr<Session>& session) {
        // The running and the last session are often the same object, or null when nothing was
        // recorded; closing one twice only resets pointers that are already empty.
        if (!session)
            return;
        std::lock_guard lock(session->streamMutex);
        session->setSystemStream(nullptr);
        session->micStream.reset();
    };
    closeStreams(m_session);
    closeStreams(m_lastSession);
    for (const std::shared_ptr<Session>& session : std::as_const(m_stopsInFlight))
        closeStreams(session);
    m_session.reset();
    m_lastSession.reset();
    m_stopsInFlight.clear();
    // Attempts whose result the event loop has not delivered: all were stopped above.
    for (const std::shared_ptr<KeepAliveAttempt>& attempt : std::exchange(m_keepAliveAttempts, {}))
        keepAliveConnected(attempt, std::nullopt);
}

// The part before the first co_await makes the session and resets the published figures, so
// callers can ask for soundOrigin() right after the call. A failed microphone ends a microphone
// recording, but in system-sound mode the recording goes on without it. A system stream that fails
// ends the start in either case.
QCoro::Task<QUrl> AudioRecordingService::startRecording()
{
    // m_starting is checked as well because a failed start sets isRecording to false before its
    // cleanup has finished; a second start in that gap is refused too.
    if (m_isRecording || m_starting)
        throw AudioRecordingError::alreadyRecording();
    m_starting = true;

    // The stamp is taken once and shared by the final and both working files, which lets
    // mixKeptWorkingFiles() find the final name from a working file's name.
    const QString stamp = recordingfiles::timeStamp(QDateTime::currentDateTimeUtc());
    const QString dir = m_dataFolder.recordings();
    QDir().mkpath(dir);
    auto session = std::make_shared<Session>();
    // The mode is copied into the session, so a later setCaptureMode() does not change how this
    // recording is captured or stopped.
    session->mode = m_captureMode;

    setIsRecording(true);
    if (m_isPaused) {
        m_isPaused = false;
        Q_EMIT isPausedChanged();
    }
    if (!m_audioLevels.isEmpty()) {
        m_audioLevels.clear();
        Q_EMIT audioLevelsChanged();
    }
    setRecordingDuration(0);
    setRecordedDuration(0);
    // The clock counts from here, before any stream has started, so recordingDuration can run
    // ahead of recordedDuration, which counts written frames.
    m_startTime = Clock::now();
    m_clock.start();
    m_session = session;
    // Outlives m_session: captureProgress() and soundOrigin() still answer from it after a stop or
    // a failed start.
    m_lastSession = session;
    // Kept in the coroutine's own frame. After each co_await it is tested before any member is
    // used, because the service may have been destroyed meanwhile.
    const std::weak_ptr<int> alive = m_alive;

    std::exception_ptr failure;
    try {
        if (session->mode == CaptureMode::microphone) {
            session->finalPath = dir + u'/' + recordingfiles::finalFileName(stamp, false);
            QCoro::Task<void> micStart = startMicCapture(session, session->finalPath);
            co_await std::move(micStart);
            if (alive.expired())
                co_return QUrl();
        } else {
            session->finalPath = dir + u'/' + recordingfiles::finalFileName(stamp, true);
            session->sysTempPath = dir + u'/' + recordingfiles::systemWorkingFileName(stamp);
            session->micTempPath = dir + u'/' + recordingfiles::microphoneWorkingFileName(stamp);
            QCoro::Task<void> systemStart = startSystemAudioCapture(session);
            co_await std::move(systemStart);
            if (alive.expired())
                co_return QUrl();
            std::exception_ptr micFailure;
            try {
                QCoro::Task<void> micStart = startMicCapture(session, session->micTempPath);
                co_await std::move(micStart);
            } catch (...) {
                // The exception is stored rather than handled here so that the check for a
                // destroyed service comes first; log() and the session's changes follow only if
                // the service still exists.
                micFailure = std::current_exception();
            }
            if (alive.expired())
                co_return QUrl();
            if (micFailure) {
                QString reason;
                try {
                    std::rethrow_exception(micFailure);
                } catch (const AudioRecordingError& e) {
                    reason = e.errorDescription();
                } catch (const std::exception& e) {
                    reason = QString::fromUtf8(e.what());
                }
                log(QStringLiteral("Mic unavailable (system audio only): ") + reason);
                session->micTempPath.clear();
            }
        }
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, and the cleanup below has to await
        // the pool, so the failure is carried out of the block.
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return QUrl();

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AudioRecordingError& e) {
            log(QStringLiteral("The recording did not start: ") + e.errorDescription());
        } catch (const std::exception& e) {
            log(QStringLiteral("The recording did not start: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            log(QStringLiteral("The recording did not start"));
        }
        // The screens see the recording end at once, while m_starting stays true until the files
        // are closed.
        setIsRecording(false);
        m_clock.stop();
        m_startTime.reset();
        m_session.reset();
        // Nothing of a failed start keeps running.
        session->shouldCapture = false;
        // The gate is closed and the end time fixed before finishCapture() runs. That call can
        // block, so it goes to the pool; the lambda's copy of the session keeps it alive until
        // then.
        session->stopAtNs = toNanoseconds(Clock::now());
        QFuture<void> finishing = runOffThread([this, session] { finishCapture(session); });
        co_await finishing;
        if (alive.expired())
            co_return QUrl();
        session->releaseHolds();
        // Cleared before the signal, so a slot reacting to startFinished() already sees the start
        // as over and may begin another.
        m_starting = false;
        Q_EMIT startFinished();
        std::rethrow_exception(failure);
    }
    m_starting = false;
    Q_EMIT startFinished();
    // In system-sound mode this file does not exist yet; the stop's mix writes it.
    co_return QUrl::fromLocalFile(session->finalPath);
}

// ---- Pause and clock ----------------------------------------------------------------------

void AudioRecordingService::setIsPaused(bool paused)
{
    // One time is taken before the lock, so waiting for the mutex does not shift the edge of the
    // pause.
    const auto now = Clock::now();
    if (m_session) {
        m_session->shouldCapture = !paused;
        {
            std::lock_guard lock(m_session->gateMutex);
            auto& pauses = m_session->pauses;
            // An entry without an end is a pause still open, and at most the last one is. Repeated
            // calls change nothing: pausing at 10 s, pausing again at 12 s and resuming at 15 s
            // leaves the single entry 10 to 15.
            const bool open = !pauses.empty() && !pauses.back().second;
            if (paused && !open)
                pauses.emplace_back(now, std::nullopt);
            else if (!paused && open)
                pauses.back().second = now;
        }
    }
    if (m_isPaused != paused) {
        m_isPaused = paused;
        Q_EMIT isPausedChanged();
    }
}

AudioRecordingService::CaptureProgress AudioRecordingService::captureProgress() const
{
    CaptureProgress progress;
    const std::shared_ptr<Session> session = m_lastSession;
    if (!session)
        return progress;
    auto track = [](int64_t frames, int rate, int64_t firstNs) {
        TrackProgress t;
        // Until a first frame is captured the track keeps its defaults: 0 frames, rate 0 and no
        // first capture, for which seconds() gives 0 instead of dividing by zero.
        if (firstNs == kUnset)
            return t;
        t.framesWritten = frames;
        t.sampleRateHz = rate;
        t.firstCapture = Clock::time_point(std::chrono::nanoseconds(firstNs));
        return t;
    };
    progress.system =
        track(session->sysFramesWritten.load(), kSystemSampleRateHz, session->sysFirstCaptureNs.load());
    progress.microphone = track(session->micFramesWritten.load(), session->micSampleRateHz.load(),
                                session->micFirstCaptureNs.load());
    return progress;
}

std::function<std::optional<std::chrono::steady_clock::time_point>()>
AudioRecordingService::soundOrigin() const
{
    // The function holds only a weak pointer and no reference to the service, so it neither
    // prolongs the session nor depends on the service's life.
    return [session = std::weak_ptr<const Session>(m_lastSession)]() -> std::optional<Clock::time_point> {
        const std::shared_ptr<const Session> s = session.lock();
        // A session that is gone and one without a first frame both give kUnset, and so the same
        // empty answer.
        const int64_t origin = s ? s->originNs() : kUnset;
        if (origin == kUnset)
            return std::nullopt;
        return Clock::time_point(std::chrono::nanoseconds(origin));
    };
}

bool AudioRecordingService::shouldCapture() const
{
    return m_session && m_session->shouldCapture.load();
}

// The recorded length is updated even during a pause, as the queues may still write sound captured
// before it. The clock is not: paused at 60 s for 30 s it stays near 60, then shows about 90 at
// the first tick after resuming.
void AudioRecordingService::tick()
{
    if (!m_startTime)
        return;
    if (m_session)
        setRecordedDuration(recordedSeconds(*m_session));
    if (m_isPaused)
        return;
    setRecordingDuration(std::chrono::duration<double>(Clock::now() - *m_startTime).count());
}

// The length is the later end of the two tracks, not their sum. With system sound from 0 s lasting
// 10.2 s, and a microphone starting at 0.4 s with 480000 frames at 48000 Hz, the ends are 10.2 and
// 10.4, so the result is 10.4. A track without a first frame is left out; with neither, it is 0.
double AudioRecordingService::recordedSeconds(const Session& session) const
{
    // Each file's sound, placed as the mix places it.
    const Session::TrackStarts starts = session.mixStarts();
    double seconds = 0;
    if (session.sysFirstCaptureNs.load() != kUnset)
        seconds = starts.systemSeconds + double(session.sysFramesWritten.load()) / kSystemSampleRateHz;
    // The rate is 0 before the microphone file exists, so it is tested before the division.
    const int micRate = session.micSampleRateHz.load();
    if (session.micFirstCaptureNs.load() != kUnset && micRate > 0)
        seconds =
            std::max(seconds, starts.microphoneSeconds + double(session.micFramesWritten.load()) / micRate);
    return seconds;
}

void AudioRecordingService::setCaptureMode(CaptureMode mode)
{
    if (m_captureMode == mode)
        return;
    m_captureMode = mode;
    Q_EMIT captureModeChanged();
}

void AudioRecordingService::setIsRecording(bool value)
{
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    Q_EMIT isRecordingChanged();
}

void AudioRecordingService::setRecordingDuration(double value)
{
    if (m_recordingDuration == value)
        return;
    m_recordingDuration = value;
    Q_EMIT recordingDurationChanged();
}

void AudioRecordingService::setRecordedDuration(double value)
{
    if (m_recordedDuration == value)
        return;
    m_recordedDuration = value;
    Q_EMIT recordedDurationChanged();
}

} // namespace corvinta
