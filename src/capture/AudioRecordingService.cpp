#include "AudioRecordingService.h"

#include "AudioLevels.h"
#include "AudioMixdown.h"
#include "AudioRecordingWorkers.h"
#include "CafFileWriter.h"
#include "Log.h"
#include "PulseAudioContext.h"
#include "PulseRecordStream.h"
#include "RecordingFiles.h"
#include "SerialQueue.h"
#include "SettingsStore.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

namespace corvinta {

namespace {

constexpr int kSystemSampleRateHz = 48000;
constexpr int kSystemChannels = 2;
constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

void log(const QString& text)
{
    corvinta::logLine(u"AudioRecordingService", text);
}

int64_t toNanoseconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// One recording: its files, its capture gate and, once started, its streams and writers.
struct AudioRecordingService::Session
{
    CaptureMode mode = CaptureMode::systemAudio;
    QString finalPath;
    QString sysTempPath; // system-sound mode only
    QString micTempPath; // system-sound mode with a microphone; empty otherwise

    std::atomic<bool> shouldCapture{true}; // the capture gate as the screens see it
    std::atomic<bool> sysActive{true};     // the system stream's buffers are wanted
    // The end of the recording (steady clock, ns): sound captured from then on is not kept.
    std::atomic<int64_t> stopAtNs{kUnset};
    // How far each stream has delivered (capture time of the end of its latest buffer), and
    // whether it ended by itself; the stop waits for the sound captured before it.
    std::atomic<int64_t> sysDeliveredNs{kUnset};
    std::atomic<int64_t> micDeliveredNs{kUnset};
    std::atomic<bool> sysEnded{false};
    std::atomic<bool> micEnded{false};
    // When the first buffer written to each file was captured (steady clock, ns); kUnset before.
    std::atomic<int64_t> sysFirstCaptureNs{kUnset};
    std::atomic<int64_t> micFirstCaptureNs{kUnset};
    // Frames written to each file (and the microphone file's rate), for the recorded time.
    std::atomic<int64_t> sysFramesWritten{0};
    std::atomic<int64_t> micFramesWritten{0};
    std::atomic<int> micSampleRateHz{0};
    // The stop's steps done so far: the capture ended and the writers finished; the final
    // file settled (mixed, or the working files kept).
    std::atomic<bool> captureFinished{false};
    std::atomic<bool> settled{false};
    // Where the recording is once settled; written by mixAudio() before `settled`.
    recordingfiles::SettledFiles settledFiles;
    bool quickStop = false; // main thread: the stop keeps the working files unmixed
    // The system stream follows the default output: the monitor it records, and the switch
    // under way. The system stream and its monitor are guarded by streamMutex: the start sets
    // them on the main thread, a switch replaces them on a worker, the end of the capture stops
    // them on a worker. A switch holds the mutex while the new stream starts (a server round
    // trip), so the main thread never waits for it: it reads whether there is a stream from
    // sysStreamPresent, which every change of the stream sets under the mutex.
    std::mutex streamMutex;
    QString sysMonitor;                           // guarded by streamMutex
    std::unique_ptr<PulseRecordStream> sysStream; // guarded by streamMutex
    std::atomic<bool> sysStreamPresent{false};
    std::atomic<bool> followRunning{false};
    std::atomic<bool> followAgain{false};
    // Under streamMutex.
    void setSystemStream(std::unique_ptr<PulseRecordStream> stream)
    {
        sysStream = std::move(stream);
        sysStreamPresent = bool(sysStream);
    }

    // Set on the main thread during the start, before any job that reads it runs; stopped by
    // finishCapture() on a worker, under streamMutex.
    std::unique_ptr<PulseRecordStream> micStream;

    std::unique_ptr<CafFileWriter> sysWriter; // belongs to the system queue until the drain
    std::unique_ptr<CafFileWriter> micWriter; // belongs to the microphone queue until the drain

    // The pauses, as [begin, end) on the steady clock (an open pause has no end): written on
    // the main thread, read by the queues, which keep a buffer only when it was captured
    // outside every pause and before the stop. The sound server delivers a buffer some time
    // after it was captured, so the gate goes by capture time, not by arrival.
    mutable std::mutex gateMutex;
    std::vector<std::pair<Clock::time_point, std::optional<Clock::time_point>>>
        pauses; // guarded by gateMutex

    // Capture time of the end of the last frame written to each file; its queue only.
    int64_t sysLastEndNs = kUnset;
    int64_t micLastEndNs = kUnset;

    // Where the mix places each track: its first buffer's capture time relative to the earlier
    // track's, paused time left out (the files hold none). 0 for a track that never began.
    struct TrackStarts
    {
        double systemSeconds = 0;
        double microphoneSeconds = 0;
    };
    TrackStarts mixStarts() const
    {
        const int64_t sysFirst = sysFirstCaptureNs.load();
        const int64_t micFirst = micFirstCaptureNs.load();
        int64_t origin = kUnset;
        for (int64_t t : {sysFirst, micFirst})
            if (t != kUnset && (origin == kUnset || t < origin))
                origin = t;
        auto startOf = [&](int64_t first) {
            return first == kUnset || origin == kUnset
                       ? 0.0
                       : double(first - origin - pausedNs(origin, first)) / 1e9;
        };
        return {startOf(sysFirst), startOf(micFirst)};
    }

    // Paused time within [fromNs, toNs).
    int64_t pausedNs(int64_t fromNs, int64_t toNs) const
    {
        std::lock_guard lock(gateMutex);
        int64_t total = 0;
        for (const auto& [begin, end] : pauses) {
            const int64_t a = std::max(fromNs, toNanoseconds(begin));
            const int64_t b = std::min(toNs, end ? toNanoseconds(*end) : std::numeric_limits<int64_t>::max());
            if (b > a)
                total += b - a;
        }
        return total;
    }

    // The frames of a buffer that the gate keeps, as [first, last) index ranges: those
    // captured outside every pause and before the stop, to the frame.
    std::vector<std::pair<int64_t, int64_t>> keptRanges(int64_t startNs, int64_t frames, int rateHz) const
    {
        auto indexAt = [&](int64_t ns) {
            if (ns <= startNs)
                return int64_t(0);
            const int64_t i = ((ns - startNs) * rateHz + 999999999) / 1000000000; // first frame at or after
            return std::min(i, frames);
        };
        std::vector<std::pair<int64_t, int64_t>> cut;
        if (const int64_t stopAt = stopAtNs.load(); stopAt != kUnset)
            cut.emplace_back(indexAt(stopAt), frames);
        {
            std::lock_guard lock(gateMutex);
            for (const auto& [begin, end] : pauses)
                cut.emplace_back(indexAt(toNanoseconds(begin)), end ? indexAt(toNanoseconds(*end)) : frames);
        }
        std::sort(cut.begin(), cut.end());
        std::vector<std::pair<int64_t, int64_t>> kept;
        int64_t at = 0;
        for (const auto& [a, b] : cut) {
            if (a > at)
                kept.emplace_back(at, a);
            at = std::max(at, b);
        }
        if (at < frames)
            kept.emplace_back(at, frames);
        return kept;
    }
};

AudioRecordingService::AudioRecordingService(SettingsStore& settings, corvinta::DataFolder dataFolder,
                                             QObject* parent)
    : AudioRecordingService(settings, std::move(dataFolder), Timings{}, QString(), parent)
{
}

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
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] { requestDeviceRefresh(false); });

    if (m_settings.contains(kSelectedMicSettingsKey)) {
        const QString id = m_settings.value(kSelectedMicSettingsKey).toString();
        if (!id.isEmpty())
            m_selectedMicDeviceID = id;
    }
    installDeviceListeners();
    requestDeviceRefresh(true);
}

void AudioRecordingService::waitForWorkers()
{
    // What waits for the server gives up at once, now and later: the jobs end without it.
    m_pulse->abandonCalls();
    std::unique_lock lock(m_workersMutex);
    m_workersDone.wait(lock, [this] { return m_workers == 0; });
}

AudioRecordingService::~AudioRecordingService()
{
    m_alive.reset();
    m_pulse->setEventHandler({});
    m_clock.stop();
    stopKeepAlive(QStringLiteral("the recorder is closing"));
    m_reconnectTimer.stop();
    // Every job on the pool ends at once; then nothing but this thread touches the sessions
    // and the keep-alive's attempts.
    m_shuttingDown = true;
    waitForWorkers();
    if (m_session) {
        m_session->shouldCapture = false;
        m_session->stopAtNs = toNanoseconds(Clock::now());
        finishCapture(m_session);
    }
    // A stop in flight is completed here: its coroutine will not resume.
    for (const std::shared_ptr<Session>& session : std::as_const(m_stopsInFlight)) {
        finishCapture(session);
        if (session->mode == CaptureMode::systemAudio && !session->quickStop && !session->settled)
            mixAudio(session);
    }
    // The streams use the server connection; coroutine frames may hold their sessions longer.
    auto closeStreams = [](const std::shared_ptr<Session>& session) {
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

// ---- Recording ----------------------------------------------------------------------------

QCoro::Task<QUrl> AudioRecordingService::startRecording()
{
    if (m_isRecording || m_starting)
        throw AudioRecordingError::alreadyRecording();
    m_starting = true;

    const QString stamp = recordingfiles::timeStamp(QDateTime::currentDateTimeUtc());
    const QString dir = m_dataFolder.recordings();
    QDir().mkpath(dir);
    auto session = std::make_shared<Session>();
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
    m_startTime = Clock::now();
    m_clock.start();
    m_session = session;
    m_lastSession = session;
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
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return QUrl();

    if (failure) {
        setIsRecording(false);
        m_clock.stop();
        m_startTime.reset();
        m_session.reset();
        // Nothing of a failed start keeps running.
        session->shouldCapture = false;
        session->stopAtNs = toNanoseconds(Clock::now());
        QFuture<void> finishing = runOffThread([this, session] { finishCapture(session); });
        co_await finishing;
        if (alive.expired())
            co_return QUrl();
        m_starting = false;
        Q_EMIT startFinished();
        std::rethrow_exception(failure);
    }
    m_starting = false;
    Q_EMIT startFinished();
    co_return QUrl::fromLocalFile(session->finalPath);
}

QCoro::Task<void> AudioRecordingService::startSystemAudioCapture(std::shared_ptr<Session> session)
{
    enum class Prep { ok, noServer, noMonitor };
    struct Prepared
    {
        Prep result = Prep::noServer;
        QString monitorSource;
    };
    const std::weak_ptr<int> alive = m_alive;
    QFuture<Prepared> preparing = runOffThread([this] {
        Prepared p;
        if (!ensureConnected())
            return p;
        const auto defaults = m_pulse->serverDefaults();
        const auto sinks = m_pulse->sinks();
        if (!defaults || !sinks)
            return p;
        p.result = Prep::noMonitor;
        for (const auto& sink : *sinks)
            if (sink.name == defaults->defaultSinkName && !sink.monitorSourceName.isEmpty()) {
                p.result = Prep::ok;
                p.monitorSource = sink.monitorSourceName;
            }
        return p;
    });
    const Prepared prepared = co_await preparing;
    if (alive.expired())
        co_return;
    if (prepared.result == Prep::noServer)
        throw AudioRecordingError::soundServerUnavailable();
    if (prepared.result == Prep::noMonitor)
        throw AudioRecordingError::noOutputMonitor();

    // The session holds the stream from now on, so that whoever ends the session ends it. No
    // switch of the output runs during a start: the stream stays while it starts.
    PulseRecordStream* raw = nullptr;
    {
        std::lock_guard lock(session->streamMutex);
        session->setSystemStream(makeSystemStream(session, prepared.monitorSource));
        session->sysMonitor = prepared.monitorSource;
        raw = session->sysStream.get();
    }
    QFuture<std::optional<QString>> starting =
        runOffThread([raw, timeout = m_timings.serverOperationTimeout] { return raw->start(timeout); });
    const std::optional<QString> error = co_await starting;
    if (alive.expired())
        co_return;
    if (error) {
        {
            std::lock_guard lock(session->streamMutex);
            session->setSystemStream(nullptr);
        }
        throw AudioRecordingError::platformError(*error);
    }
}

std::unique_ptr<PulseRecordStream>
AudioRecordingService::makeSystemStream(const std::shared_ptr<Session>& session, const QString& monitorSource)
{
    std::weak_ptr<Session> weak = session;
    auto stream = std::make_unique<PulseRecordStream>(
        *m_pulse, monitorSource, PulseRecordStream::Format{kSystemSampleRateHz, kSystemChannels},
        QStringLiteral("System sound"),
        [this, weak](const float* samples, size_t frames, const PulseRecordStream::Format& format,
                     Clock::time_point captureStart) {
            auto s = weak.lock();
            if (!s || !s->sysActive.load())
                return;
            s->sysDeliveredNs =
                toNanoseconds(captureStart) + int64_t(frames) * 1000000000 / format.sampleRateHz;
            std::vector<float> copy(samples, samples + frames * size_t(format.channels));
            m_sysQueue->async(
                [this, s, copy = std::move(copy), captureStart] { handleSysBuffer(s, copy, captureStart); });
        },
        int(m_timings.systemBlock.count()));
    stream->setFailureHandler([weak](const QString& reason) {
        if (auto s = weak.lock())
            s->sysEnded = true;
        log(QStringLiteral("System audio stream stopped: ") + reason);
    });
    return stream;
}

void AudioRecordingService::followDefaultOutput(const std::shared_ptr<Session>& session)
{
    if (session->followRunning.exchange(true)) {
        session->followAgain = true;
        return;
    }
    runOffThread([this, session] {
        do {
            session->followAgain = false;
            const auto defaults = m_pulse->serverDefaults();
            const auto sinks = m_pulse->sinks();
            if (!defaults || !sinks)
                continue;
            QString monitor;
            QString description;
            for (const auto& sink : *sinks)
                if (sink.name == defaults->defaultSinkName) {
                    monitor = sink.monitorSourceName;
                    description = sink.description;
                }
            std::lock_guard lock(session->streamMutex);
            if (monitor.isEmpty() || monitor == session->sysMonitor || session->stopAtNs.load() != kUnset ||
                !session->sysStream)
                continue;
            // The old output is silent now: its stream ends before the new one starts, and the
            // file gets silence for the moment between them.
            session->sysStream->stop();
            auto stream = makeSystemStream(session, monitor);
            if (const std::optional<QString> error = stream->start(m_timings.serverOperationTimeout)) {
                log(QStringLiteral("System audio could not follow the default output ") + description +
                    QStringLiteral(": ") + *error);
                continue;
            }
            session->sysEnded = false;
            session->setSystemStream(std::move(stream));
            session->sysMonitor = monitor;
            log(QStringLiteral("System audio follows the default output: ") + description);
        } while (session->followAgain.load());
        session->followRunning = false;
    });
}

QCoro::Task<void> AudioRecordingService::startMicCapture(std::shared_ptr<Session> session, QString path)
{
    const std::weak_ptr<int> alive = m_alive;
    QFuture<bool> checking = runOffThread([this] { return microphoneAuthorized(); });
    const bool authorized = co_await checking;
    if (alive.expired())
        co_return;
    if (!authorized)
        throw AudioRecordingError::noInputDevice();

    // A keep-alive that runs already holds the microphone; otherwise the capture waits for a new
    // one to connect and for the headset to settle in its profile. Either way it ends by itself
    // after keepAliveBeforeCapture when the capture does not start.
    const bool wasRunning = m_keepAliveState == KeepAliveState::running;
    requestKeepAlive(m_timings.keepAliveBeforeCapture);
    if (!wasRunning) {
        QCoro::Task<void> settled = keepAliveSettled();
        co_await std::move(settled);
        if (alive.expired())
            co_return;
        if (m_keepAliveState == KeepAliveState::running) {
            co_await QCoro::sleepFor(m_timings.keepAliveSettle);
            if (alive.expired())
                co_return;
        }
    }

    std::optional<QString> source;
    if (const std::optional<QString> chosen = m_selectedMicDeviceID) {
        QFuture<std::optional<QString>> lookup =
            runOffThread([this, id = *chosen] { return sourceForDeviceID(id); });
        source = co_await lookup;
        if (alive.expired())
            co_return;
        if (source)
            log(QStringLiteral("Mic device set to sound server source ") + *source);
    }

    std::weak_ptr<Session> weak = session;
    auto stream = std::make_unique<PulseRecordStream>(
        *m_pulse, source.value_or(QString()), std::nullopt, QStringLiteral("Microphone"),
        [this, weak](const float* samples, size_t frames, const PulseRecordStream::Format& format,
                     Clock::time_point captureStart) {
            auto s = weak.lock();
            if (!s)
                return;
            s->micDeliveredNs =
                toNanoseconds(captureStart) + int64_t(frames) * 1000000000 / format.sampleRateHz;
            std::vector<float> copy(samples, samples + frames * size_t(format.channels));
            m_micQueue->async([this, s, copy = std::move(copy), format, captureStart] {
                handleMicBuffer(s, copy, format.sampleRateHz, format.channels, captureStart);
            });
        },
        int(m_timings.microphoneBlock.count()));
    stream->setFailureHandler([weak](const QString& reason) {
        if (auto s = weak.lock())
            s->micEnded = true;
        log(QStringLiteral("Mic stream stopped: ") + reason);
    });
    // The session holds the stream from now on, so that whoever ends the session ends it.
    session->micStream = std::move(stream);
    PulseRecordStream* raw = session->micStream.get();
    QFuture<std::optional<QString>> starting =
        runOffThread([raw, timeout = m_timings.serverOperationTimeout] { return raw->start(timeout); });
    std::optional<QString> error = co_await starting;
    if (alive.expired())
        co_return;
    if (error) {
        log(QStringLiteral("Mic stream start failed (") + *error + QStringLiteral(") — retrying in ") +
            QString::number(m_timings.engineRetryDelay.count()) + QStringLiteral(" ms"));
        co_await QCoro::sleepFor(m_timings.engineRetryDelay);
        if (alive.expired())
            co_return;
        QFuture<std::optional<QString>> retrying =
            runOffThread([raw, timeout = m_timings.serverOperationTimeout] { return raw->start(timeout); });
        error = co_await retrying;
        if (alive.expired())
            co_return;
        if (error) {
            session->micStream.reset();
            throw AudioRecordingError::engineStartFailed(*error);
        }
        log(QStringLiteral("Mic engine started on retry"));
    }
    stopKeepAlive(QStringLiteral("the recording has the microphone"));
    log(QStringLiteral("Mic engine started → ") + fileNameOf(path));
}

namespace {

// One file of a recording as its queue writes it.
struct TrackFile
{
    std::unique_ptr<CafFileWriter>& writer;
    std::atomic<int64_t>& firstCaptureNs;
    std::atomic<int64_t>& framesWritten;
    int64_t& lastEndNs;
};

// Writes the frames of a buffer that the gate keeps. A span the file missed (the source
// stalled, or gave nothing until sound arrived after the file began) becomes silence, less
// the paused time in it, so the file's sound stays where it was captured. False when nothing
// was kept or the file could not be written.
template <typename Session, typename CreateWriter>
bool writeKept(const Session& session, TrackFile file, const float* samples, int64_t frames, int rateHz,
               int channels, int64_t startNs, CreateWriter createWriter)
{
    constexpr int64_t kGapToleranceNs = 10'000'000; // rounding of the streams' clocks
    bool wrote = false;
    for (const auto& [from, to] : session.keptRanges(startNs, frames, rateHz)) {
        const int64_t fromNs = startNs + from * 1000000000 / rateHz;
        if (!file.writer) {
            if (!createWriter())
                return false;
            file.firstCaptureNs = fromNs;
        } else if (file.lastEndNs != kUnset) {
            const int64_t gapNs = fromNs - file.lastEndNs - session.pausedNs(file.lastEndNs, fromNs);
            if (gapNs > kGapToleranceNs) {
                const std::vector<float> silence(size_t(rateHz / 10) * size_t(channels), 0.0f);
                int64_t missing = gapNs * rateHz / 1000000000;
                while (missing > 0) {
                    const int64_t n = std::min<int64_t>(missing, rateHz / 10);
                    if (!file.writer->write(silence.data(), n))
                        return false;
                    file.framesWritten += n;
                    missing -= n;
                }
            }
        }
        if (!file.writer->write(samples + from * channels, to - from))
            return false;
        file.framesWritten += to - from;
        file.lastEndNs = fromNs + (to - from) * 1000000000 / rateHz;
        wrote = true;
    }
    return wrote;
}

} // namespace

void AudioRecordingService::handleSysBuffer(const std::shared_ptr<Session>& session,
                                            const std::vector<float>& samples, Clock::time_point captureStart)
{
    const int64_t frames = int64_t(samples.size()) / kSystemChannels;
    const bool wrote = writeKept(
        *session,
        {session->sysWriter, session->sysFirstCaptureNs, session->sysFramesWritten, session->sysLastEndNs},
        samples.data(), frames, kSystemSampleRateHz, kSystemChannels, toNanoseconds(captureStart), [&] {
            QString error;
            session->sysWriter =
                CafFileWriter::create(session->sysTempPath, kSystemSampleRateHz, kSystemChannels, &error);
            if (!session->sysWriter)
                log(QStringLiteral("Writer setup failed: ") + error);
            return bool(session->sysWriter);
        });
    if (!wrote)
        return;
    if (const auto level = audiolevels::levelOfSamples(samples.data(), samples.size()))
        publishLevel(*level);
}

void AudioRecordingService::handleMicBuffer(const std::shared_ptr<Session>& session,
                                            const std::vector<float>& samples, int sampleRateHz, int channels,
                                            Clock::time_point captureStart)
{
    const QString path = session->mode == CaptureMode::microphone ? session->finalPath : session->micTempPath;
    const int64_t frames = int64_t(samples.size()) / channels;
    const bool wrote = writeKept(
        *session,
        {session->micWriter, session->micFirstCaptureNs, session->micFramesWritten, session->micLastEndNs},
        samples.data(), frames, sampleRateHz, channels, toNanoseconds(captureStart), [&] {
            QString error;
            session->micWriter = CafFileWriter::create(path, sampleRateHz, channels, &error);
            if (!session->micWriter) {
                log(QStringLiteral("Mic file could not be created: ") + error);
                return false;
            }
            session->micSampleRateHz = sampleRateHz;
            log(QStringLiteral("Mic file: ") + QString::number(sampleRateHz) + QStringLiteral(" Hz ") +
                QString::number(channels) + QStringLiteral(" ch → ") + fileNameOf(path));
            return true;
        });
    if (!wrote)
        return;
    if (const auto level = audiolevels::levelOfFirstChannel(samples.data(), size_t(frames), channels))
        publishLevel(*level);
}

void AudioRecordingService::publishLevel(float level)
{
    QMetaObject::invokeMethod(
        this,
        [this, level] {
            if (m_currentAudioLevel != level) {
                m_currentAudioLevel = level;
                Q_EMIT currentAudioLevelChanged();
            }
            audiolevels::appendLevel(m_audioLevels, level);
            Q_EMIT audioLevelsChanged();
        },
        Qt::QueuedConnection);
}

void AudioRecordingService::finishCapture(const std::shared_ptr<Session>& session)
{
    if (session->captureFinished)
        return;
    // First the sound captured before the stop, which the server delivers with its latency.
    const int64_t stopAt = session->stopAtNs.load();
    const auto flushDeadline = Clock::now() + m_timings.stopFlushLimit;
    auto delivered = [stopAt](const std::unique_ptr<PulseRecordStream>& stream,
                              const std::atomic<int64_t>& upTo, const std::atomic<bool>& ended) {
        return !stream || ended.load() || stopAt == kUnset || upTo.load() >= stopAt;
    };
    std::lock_guard streams(session->streamMutex); // no switch of the output meanwhile
    while (Clock::now() < flushDeadline &&
           !(delivered(session->sysStream, session->sysDeliveredNs, session->sysEnded) &&
             delivered(session->micStream, session->micDeliveredNs, session->micEnded)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Once the streams are stopped no buffer is delivered; once the queues are drained none
    // is being written, and the writers are ours.
    session->sysActive = false;
    if (session->sysStream)
        session->sysStream->stop();
    if (session->micStream)
        session->micStream->stop();
    m_sysQueue->drain();
    m_micQueue->drain();
    if (session->sysWriter)
        session->sysWriter->finish();
    if (session->micWriter)
        session->micWriter->finish();
    session->captureFinished = true;
}

void AudioRecordingService::endSessionState()
{
    m_clock.stop();
    // The clock's last tick may lie up to an interval (more on a busy machine) before the stop:
    // the duration a stopped recording shows is the exact one.
    if (m_startTime && !m_isPaused)
        setRecordingDuration(std::chrono::duration<double>(Clock::now() - *m_startTime).count());
    m_startTime.reset();
    setIsRecording(false);
    if (m_isPaused) {
        m_isPaused = false;
        Q_EMIT isPausedChanged();
    }
}

QCoro::Task<std::optional<AudioRecordingService::StoppedFiles>> AudioRecordingService::stopRecording()
{
    while (m_starting)
        co_await qCoro(this, &AudioRecordingService::startFinished);
    const auto stopTime = Clock::now();
    std::shared_ptr<Session> session = std::move(m_session);
    if (session) {
        session->shouldCapture = false;
        session->stopAtNs = toNanoseconds(stopTime);
    }
    endSessionState();
    if (!session)
        co_return std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    m_stopsInFlight.append(session);

    QFuture<void> finishing = runOffThread([this, session] { finishCapture(session); });
    co_await finishing;
    if (alive.expired())
        co_return std::nullopt;
    setRecordedDuration(recordedSeconds(*session));
    log(QStringLiteral("Mic capture finalized"));
    Q_EMIT recordingFilesClosed();
    if (alive.expired())
        co_return std::nullopt;
    if (!m_isRecording && !m_starting && !m_mixesLeftForLater) {
        requestKeepAlive(m_timings.keepAliveAfterStop);
        QCoro::Task<void> settled = keepAliveSettled();
        co_await std::move(settled);
        if (alive.expired())
            co_return std::nullopt;
    }

    if (session->mode == CaptureMode::systemAudio) {
        QFuture<void> mixing = runOffThread([this, session] { mixAudio(session); });
        co_await mixing;
        if (alive.expired())
            co_return std::nullopt;
    }
    m_stopsInFlight.removeOne(session);
    StoppedFiles files;
    if (session->mode == CaptureMode::microphone) {
        files.audio = QUrl::fromLocalFile(session->finalPath);
        co_return files;
    }
    files.audio = QUrl::fromLocalFile(session->settledFiles.audio);
    if (!session->settledFiles.microphone.isEmpty()) {
        const Session::TrackStarts starts = session->mixStarts();
        files.microphone = QUrl::fromLocalFile(session->settledFiles.microphone);
        files.microphoneStartSeconds = starts.microphoneSeconds - starts.systemSeconds;
        log(QStringLiteral("The microphone track is kept apart: ") + fileNameOf(session->settledFiles.microphone));
    }
    co_return files;
}

QCoro::Task<std::optional<AudioRecordingService::StoppedFiles>> AudioRecordingService::stopRecordingQuick()
{
    while (m_starting)
        co_await qCoro(this, &AudioRecordingService::startFinished);
    const auto stopTime = Clock::now();
    std::shared_ptr<Session> session = std::move(m_session);
    if (session) {
        session->shouldCapture = false;
        session->stopAtNs = toNanoseconds(stopTime);
    }
    endSessionState();
    if (!session)
        co_return std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    session->quickStop = true;
    m_stopsInFlight.append(session);

    QFuture<void> finishing = runOffThread([this, session] { finishCapture(session); });
    co_await finishing;
    if (alive.expired())
        co_return std::nullopt;
    m_stopsInFlight.removeOne(session);
    setRecordedDuration(recordedSeconds(*session));
    Q_EMIT recordingFilesClosed();
    if (alive.expired())
        co_return std::nullopt;
    StoppedFiles files;
    if (session->mode == CaptureMode::microphone) {
        files.audio = QUrl::fromLocalFile(session->finalPath);
        co_return files;
    }
    // Both working files stay. The system file holds the recording, with the microphone's
    // file beside it; when no system sound ever arrived, the microphone file holds it alone.
    const bool haveSys = QFile::exists(session->sysTempPath);
    const bool haveMic = !session->micTempPath.isEmpty() && QFile::exists(session->micTempPath);
    files.audio = QUrl::fromLocalFile(!haveSys && haveMic ? session->micTempPath : session->sysTempPath);
    if (haveSys && haveMic) {
        const Session::TrackStarts starts = session->mixStarts();
        files.microphone = QUrl::fromLocalFile(session->micTempPath);
        files.microphoneStartSeconds = starts.microphoneSeconds - starts.systemSeconds;
    }
    co_return files;
}

namespace {

// Mixes the working files that exist into `output`, each track at its start. True when the
// mix completed and used all of every track; `fallback` ends the log line of a failure.
bool mixWorkingFiles(const QString& sys, double sysStartSeconds, const QString& mic, double micStartSeconds,
                     const QString& output, const QString& fallback, const std::atomic<bool>* cancel = nullptr)
{
    const bool haveSys = QFile::exists(sys);
    const bool haveMic = !mic.isEmpty() && QFile::exists(mic);
    QList<MixdownTrack> tracks;
    if (haveSys)
        tracks.append({sys, sysStartSeconds});
    if (haveMic)
        tracks.append({mic, micStartSeconds});
    if (haveSys && haveMic)
        log(QStringLiteral("Mixing system audio + microphone"));
    else if (haveSys)
        log(QStringLiteral("No mic track — exporting system audio only"));
    else if (haveMic)
        log(QStringLiteral("No system audio track — exporting microphone only"));

    MixdownOptions options;
    options.cancel = cancel;
    const MixdownResult result = mixdownToM4a(tracks, output, options);
    // A working file goes only when the mix used all of it.
    const bool completed = result.outcome == MixdownResult::Outcome::Completed &&
                           std::all_of(result.tracks.cbegin(), result.tracks.cend(),
                                       [](const MixdownResult::TrackUse& t) { return t.usedUp; });
    if (completed)
        log(QStringLiteral("✅ Mixed audio → ") + fileNameOf(output));
    else if (cancel && cancel->load())
        log(QStringLiteral("Mix stopped: it is left for the next start") + fallback);
    else if (result.outcome == MixdownResult::Outcome::ExportFailed)
        log(QStringLiteral("❌ Export failed: ") +
            (result.error.isEmpty() ? QStringLiteral("unknown") : result.error));
    else
        log(QStringLiteral("Mix prep failed: ") + result.error + fallback);
    if (!completed)
        for (int i = 0; i < tracks.size() && i < result.tracks.size(); ++i)
            log(QStringLiteral("Mix used ") + QString::number(result.tracks[i].secondsConsumed, 'f', 2) +
                QStringLiteral(" s of ") + fileNameOf(tracks[i].path) +
                (result.tracks[i].usedUp ? QString() : QStringLiteral(" (not all of it: the file is kept)")));
    return completed;
}

} // namespace

std::optional<QUrl> AudioRecordingService::mixKeptWorkingFiles(const QUrl& systemFile,
                                                               const QUrl& microphoneFile,
                                                               double microphoneStartSeconds)
{
    const QString sys = systemFile.toLocalFile();
    const QString mic = microphoneFile.toLocalFile();
    const QFileInfo info(sys);
    const QString stamp = recordingfiles::timeStampOf(info.fileName());
    if (stamp.isEmpty() || info.fileName() != recordingfiles::systemWorkingFileName(stamp) ||
        !info.isFile() || !QFileInfo(mic).isFile()) {
        log(QStringLiteral("Kept working files not mixed: ") + fileNameOf(sys) + QStringLiteral(", ") +
            fileNameOf(mic) + QStringLiteral(" are not both working files on disk"));
        return std::nullopt;
    }
    const QString output = info.absolutePath() + u'/' + recordingfiles::finalFileName(stamp, true);
    const bool completed = mixWorkingFiles(sys, std::max(0.0, -microphoneStartSeconds), mic,
                                           std::max(0.0, microphoneStartSeconds), output,
                                           QStringLiteral(" — the working files are kept"));
    if (!completed) {
        QFile::remove(output);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(output);
}

void AudioRecordingService::mixAudio(const std::shared_ptr<Session>& session)
{
    if (m_mixesLeftForLater) {
        log(QStringLiteral("Mix left for the next start: ") + fileNameOf(session->finalPath));
        session->settledFiles = recordingfiles::settleAfterMixdown(session->sysTempPath, session->micTempPath,
                                                                   session->finalPath, false);
        session->settled = true;
        return;
    }
    const Session::TrackStarts starts = session->mixStarts();
    const bool bothTracks = QFile::exists(session->sysTempPath) && !session->micTempPath.isEmpty() &&
                            QFile::exists(session->micTempPath);
    const bool completed = mixWorkingFiles(session->sysTempPath, starts.systemSeconds, session->micTempPath,
                                           starts.microphoneSeconds, session->finalPath,
                                           bothTracks ? QStringLiteral(" — the working files are kept")
                                                      : QStringLiteral(" — using system audio only"),
                                           &m_mixesLeftForLater);
    session->settledFiles = recordingfiles::settleAfterMixdown(session->sysTempPath, session->micTempPath,
                                                               session->finalPath, completed);
    session->settled = true;
}

bool AudioRecordingService::hasOpenRecordingFiles() const
{
    return m_starting || m_session ||
           std::any_of(m_stopsInFlight.cbegin(), m_stopsInFlight.cend(),
                       [](const std::shared_ptr<Session>& session) { return !session->captureFinished.load(); });
}

void AudioRecordingService::leaveUnfinishedMixes()
{
    if (!m_mixesLeftForLater.exchange(true))
        log(QStringLiteral("Mixes are left for the next start"));
}

// ---- Pause and clock ----------------------------------------------------------------------

void AudioRecordingService::setIsPaused(bool paused)
{
    const auto now = Clock::now();
    if (m_session) {
        m_session->shouldCapture = !paused;
        {
            std::lock_guard lock(m_session->gateMutex);
            auto& pauses = m_session->pauses;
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

bool AudioRecordingService::shouldCapture() const
{
    return m_session && m_session->shouldCapture.load();
}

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

double AudioRecordingService::recordedSeconds(const Session& session) const
{
    // Each file's sound, placed as the mix places it.
    const Session::TrackStarts starts = session.mixStarts();
    double seconds = 0;
    if (session.sysFirstCaptureNs.load() != kUnset)
        seconds = starts.systemSeconds + double(session.sysFramesWritten.load()) / kSystemSampleRateHz;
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

// The sound server's device events refresh the lists and let a recording follow the default output.
void AudioRecordingService::installDeviceListeners()
{
    if (m_deviceListenersInstalled)
        return;
    m_deviceListenersInstalled = true;
    // Runs on the sound server's thread: post to the main thread and return.
    m_pulse->setEventHandler([this](PulseAudioContext::Event event) {
        QMetaObject::invokeMethod(
            this,
            [this, event] {
                if (event == PulseAudioContext::Event::ConnectionLost && !m_reconnectTimer.isActive())
                    m_reconnectTimer.start();
                // Events come in bursts; one refresh serves a burst.
                if (m_deviceRefreshPending)
                    return;
                m_deviceRefreshPending = true;
                QTimer::singleShot(0, this, [this] {
                    m_deviceRefreshPending = false;
                    requestDeviceRefresh(false);
                    // A recording of the computer's sound follows the default output.
                    if (m_session && !m_starting && m_session->mode == CaptureMode::systemAudio &&
                        m_session->sysStreamPresent.load())
                        followDefaultOutput(m_session);
                });
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvinta
