// A recording's session and its streams: the start of the system and microphone streams, the
// switch to a new default output, the queues' writing of each buffer through the capture gate,
// and the end of the capture. Thread rules: AudioRecordingSession.h.
#include "AudioLevels.h"
#include "AudioRecordingKeepAlive.h"
#include "AudioRecordingService.h"
#include "AudioRecordingSession.h"
#include "AudioRecordingWorkers.h"
#include "PulseAudioContext.h"
#include "SerialQueue.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <thread>

namespace corvinta {

// The session's constants and the recorder's log helper.
using namespace recordingsession;

namespace {

// kUnset is the smallest int64_t, so a plain minimum would always pick the track that never began.
// With kUnset and 500 the result is 500; with two unset values it is kUnset.
int64_t earlierOf(int64_t a, int64_t b)
{
    if (a == kUnset)
        return b;
    return b == kUnset ? a : std::min(a, b);
}

} // namespace

int64_t AudioRecordingService::Session::originNs() const
{
    return earlierOf(sysFirstCaptureNs.load(), micFirstCaptureNs.load());
}

// Meant for use once the queues are drained; before that, a track that has not begun yet would be
// reported as starting at 0.
AudioRecordingService::Session::TrackStarts AudioRecordingService::Session::mixStarts() const
{
    const int64_t sysFirst = sysFirstCaptureNs.load();
    const int64_t micFirst = micFirstCaptureNs.load();
    const int64_t origin = earlierOf(sysFirst, micFirst);
    auto startOf = [&](int64_t first) {
        // With the system sound first captured at 5.0 s, the microphone at 9.0 s and a pause from
        // 6.0 to 8.0 s, the microphone starts at 9 - 5 - 2 = 2.0 s.
        return first == kUnset || origin == kUnset ? 0.0
                                                   : double(first - origin - pausedNs(origin, first)) / 1e9;
    };
    return {startOf(sysFirst), startOf(micFirst)};
}

// Adds up the part of each pause that lies inside the span. It relies on the pauses not
// overlapping each other, since shared time would count twice.
int64_t AudioRecordingService::Session::pausedNs(int64_t fromNs, int64_t toNs) const
{
    std::lock_guard lock(gateMutex);
    int64_t total = 0;
    for (const auto& [begin, end] : pauses) {
        const int64_t a = std::max(fromNs, toNanoseconds(begin));
        // An open pause reaches to the end of the span. For the span 0 to 10 s with pauses [2, 4)
        // and [8, open) the total is 2 + 2 = 4 s.
        const int64_t b = std::min(toNs, end ? toNanoseconds(*end) : std::numeric_limits<int64_t>::max());
        // A pause wholly outside the span gives b at or below a and adds nothing.
        if (b > a)
            total += b - a;
    }
    return total;
}

// Collects the spans to drop as frame indices, sorts them and returns what lies between them. The
// ranges come back in order, without overlap and never empty; a buffer that was wholly paused
// gives an empty list.
std::vector<std::pair<int64_t, int64_t>>
AudioRecordingService::Session::keptRanges(int64_t startNs, int64_t frames, int rateHz) const
{
    auto indexAt = [&](int64_t ns) {
        if (ns <= startNs)
            return int64_t(0);
        // Rounds up, so a frame captured just before a cut stays and the first one at or after it
        // goes. At 48000 Hz a cut 10 ms into the buffer gives index 480, and one nanosecond later
        // gives 481.
        const int64_t i = ((ns - startNs) * rateHz + 999999999) / 1000000000; // first frame at or after
        return std::min(i, frames);
    };
    std::vector<std::pair<int64_t, int64_t>> cut;
    // The stop acts like one more pause, running to the end of the buffer. A stop after the buffer
    // gives the empty cut [frames, frames), which removes nothing.
    if (const int64_t stopAt = stopAtNs.load(); stopAt != kUnset)
        cut.emplace_back(indexAt(stopAt), frames);
    {
        std::lock_guard lock(gateMutex);
        for (const auto& [begin, end] : pauses)
            cut.emplace_back(indexAt(toNanoseconds(begin)), end ? indexAt(toNanoseconds(*end)) : frames);
    }
    // The sweep below needs the cuts by their beginning, and the stop was added ahead of the
    // pauses.
    std::sort(cut.begin(), cut.end());
    std::vector<std::pair<int64_t, int64_t>> kept;
    int64_t at = 0;
    for (const auto& [a, b] : cut) {
        if (a > at)
            kept.emplace_back(at, a);
        // The maximum keeps a cut that lies inside an earlier one from moving back. In 480 frames,
        // the cuts [100, 200) and [150, 300) leave [0, 100) and [300, 480).
        at = std::max(at, b);
    }
    if (at < frames)
        kept.emplace_back(at, frames);
    return kept;
}

// Finds the monitor source of the default output, puts a stream for it into the session and starts
// it. Failures reach the caller as AudioRecordingError. The session is taken by value so that the
// coroutine keeps it alive across its waits.
QCoro::Task<void> AudioRecordingService::startSystemAudioCapture(std::shared_ptr<Session> session)
{
    enum class Prep { ok, noServer, noMonitor };
    struct Prepared
    {
        // The default covers each early return of the worker: until the server has answered both
        // questions, the result is that there is no server.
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
        // The server has answered, so from here a failure means that the default output has no
        // monitor to record.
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
    // Thrown here and not in the worker, which only reports what it found.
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
        // The start runs on a worker through this plain pointer without holding the mutex; the
        // session in this coroutine's frame keeps the stream's owner alive meanwhile.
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
            // Also resets sysStreamPresent, so that a failed start does not look like a running
            // stream.
            session->setSystemStream(nullptr);
        }
        throw AudioRecordingError::platformError(*error);
    }
}

// Builds the stream without starting it. Its data handler marks the delivery and passes a copy to
// the system queue; its failure handler marks the end and reports it to the main thread.
std::unique_ptr<PulseRecordStream>
AudioRecordingService::makeSystemStream(const std::shared_ptr<Session>& session, const QString& monitorSource)
{
    // The session owns the stream, so a strong reference in the stream's handlers would form a
    // cycle and neither would ever be freed.
    std::weak_ptr<Session> weak = session;
    auto stream = std::make_unique<PulseRecordStream>(
        *m_pulse, monitorSource, PulseRecordStream::Format{kSystemSampleRateHz, kSystemChannels},
        QStringLiteral("System sound"),
        [this, weak](const float* samples, size_t frames, const PulseRecordStream::Format& format,
                     Clock::time_point captureStart) {
            auto s = weak.lock();
            // finishCapture() clears sysActive, after which buffers that still arrive are dropped
            // here.
            if (!s || !s->sysActive.load())
                return;
            // The capture time of the buffer's end: 960 frames at 48000 Hz put the mark 20 ms
            // after captureStart. finishCapture() waits until this mark reaches the stop time.
            s->sysDeliveredNs =
                toNanoseconds(captureStart) + int64_t(frames) * 1000000000 / format.sampleRateHz;
            // The job runs after this handler has returned, so it needs samples of its own.
            std::vector<float> copy(samples, samples + frames * size_t(format.channels));
            // The job holds the session strongly, so its writer and marks exist until the buffer
            // is written.
            m_sysQueue->async(
                [this, s, copy = std::move(copy), captureStart] { handleSysBuffer(s, copy, captureStart); });
        },
        int(m_timings.systemBlock.count()));
    stream->setFailureHandler([this, weak](const QString& reason) {
        // Marked at once on the handler's thread, so a stop that is waiting for sound does not
        // wait for a dead stream until its deadline.
        if (auto s = weak.lock())
            s->sysEnded = true;
        log(QStringLiteral("System audio stream stopped: ") + reason);
        // The streams are stopped before the service goes, so no handler outlives it.
        QMetaObject::invokeMethod(
            this, [this, weak] { streamEnded(weak.lock()); }, Qt::QueuedConnection);
    });
    return stream;
}

// Only one worker follows the output per session. A call made while it runs leaves a note in
// followAgain, so several quick changes end in one more pass that reads the newest default.
void AudioRecordingService::followDefaultOutput(const std::shared_ptr<Session>& session)
{
    if (session->followRunning.exchange(true)) {
        session->followAgain = true;
        return;
    }
    runOffThread([this, session] {
        do {
            // Cleared before the server is asked, so a change reported after this point leads to
            // another pass.
            session->followAgain = false;
            const auto defaults = m_pulse->serverDefaults();
            const auto sinks = m_pulse->sinks();
            // In this do-while loop, continue jumps to the condition below: the pass is given up,
            // and another follows only if followAgain was set.
            if (!defaults || !sinks)
                continue;
            QString monitor;
            QString description;
            for (const auto& sink : *sinks)
                if (sink.name == defaults->defaultSinkName) {
                    monitor = sink.monitorSourceName;
                    description = sink.description;
                }
            // Taken after the questions to the server and held to the end of the pass, so that
            // finishCapture() cannot stop the old stream while it is being replaced.
            std::lock_guard lock(session->streamMutex);
            // Nothing to switch when there is no monitor, it is the one already recorded, the
            // recording has been stopped or there is no system stream. The stop is tested under
            // the mutex because it may have come during the questions above.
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
            // The mark may come from the old stream; left set, it would make finishCapture() treat
            // the new one as having nothing more to deliver.
            session->sysEnded = false;
            session->setSystemStream(std::move(stream));
            session->sysMonitor = monitor;
            log(QStringLiteral("System audio follows the default output: ") + description);
        } while (session->followAgain.load());
        session->followRunning = false;
    });
}

// Builds the microphone stream without starting it. Without sameFormatAs the format is left open,
// and the handler learns the actual one with each buffer.
std::unique_ptr<PulseRecordStream>
AudioRecordingService::makeMicStream(const std::shared_ptr<Session>& session, const QString& source,
                                     const PulseRecordStream* sameFormatAs)
{
    std::weak_ptr<Session> weak = session;
    std::optional<PulseRecordStream::Format> format;
    // A resumed recording goes on in a file whose rate and channel count were fixed at its
    // creation, so the new stream must deliver the same.
    if (sameFormatAs)
        format = sameFormatAs->format();
    auto stream = std::make_unique<PulseRecordStream>(
        *m_pulse, source, format, QStringLiteral("Microphone"),
        [this, weak](const float* samples, size_t frames, const PulseRecordStream::Format& format,
                     Clock::time_point captureStart) {
            auto s = weak.lock();
            if (!s)
                return;
            s->micDeliveredNs =
                toNanoseconds(captureStart) + int64_t(frames) * 1000000000 / format.sampleRateHz;
            std::vector<float> copy(samples, samples + frames * size_t(format.channels));
            // The format travels with the buffer because the file is created on the queue from the
            // first kept buffer's rate and channels.
            m_micQueue->async([this, s, copy = std::move(copy), format, captureStart] {
                handleMicBuffer(s, copy, format.sampleRateHz, format.channels, captureStart);
            });
        },
        int(m_timings.microphoneBlock.count()));
    stream->setFailureHandler([this, weak](const QString& reason) {
        if (auto s = weak.lock())
            s->micEnded = true;
        log(QStringLiteral("Mic stream stopped: ") + reason);
        QMetaObject::invokeMethod(
            this, [this, weak] { streamEnded(weak.lock()); }, Qt::QueuedConnection);
    });
    return stream;
}

// Runs on the main thread, posted there by the failure handlers. A loss of the server can end both
// streams; the recovering flag lets the first report start the recovery and the second one return.
void AudioRecordingService::streamEnded(const std::shared_ptr<Session>& session)
{
    // A start still under way fails by itself; a stopped recording needs nothing.
    if (!session || session != m_session || m_starting || session->recovering)
        return;
    session->recovering = true;
    keepRecordingThroughServerLoss(session);
}

// Tells a lost device from a lost server. For a lost server it tries to resume the streams at
// intervals until they run again, the recording is stopped or the time limit passes.
QCoro::Task<void> AudioRecordingService::keepRecordingThroughServerLoss(std::shared_ptr<Session> session)
{
    const std::weak_ptr<int> alive = m_alive;
    QFuture<bool> asking = runOffThread([this] { return m_pulse->isConnected(); });
    const bool serverThere = co_await asking;
    if (alive.expired())
        co_return;
    if (serverThere) {
        // Its source went away (a device unplugged); the server and the other stream go on.
        log(QStringLiteral("The recording goes on without the stream that stopped"));
        // Cleared so that the end of the other stream later on is looked into as well.
        session->recovering = false;
        co_return;
    }
    log(QStringLiteral("The sound server went away during the recording: reconnecting for up to ") +
        QString::number(double(m_timings.serverReturnLimit.count()) / 1000.0) + QStringLiteral(" s"));
    const auto giveUpAt = Clock::now() + m_timings.serverReturnLimit;
    for (;;) {
        // The chosen microphone is copied on the main thread at each attempt, so a choice changed
        // while the server is away counts at the next one.
        QFuture<bool> resuming = runOffThread(
            [this, session, chosen = m_selectedMicDeviceID] { return resumeStreams(session, chosen); });
        const bool resumed = co_await resuming;
        if (alive.expired())
            co_return;
        // Stopped meanwhile: the stop keeps what the files hold.
        if (session != m_session)
            co_return;
        if (resumed) {
            log(QStringLiteral(
                "The sound server is back: the recording goes on (silence where it was away)"));
            session->recovering = false;
            co_return;
        }
        // Tested after the attempt, so at least one is made even with a limit of zero.
        if (Clock::now() >= giveUpAt)
            break;
        co_await QCoro::sleepFor(m_timings.serverReturnInterval);
        if (alive.expired())
            co_return;
        if (session != m_session)
            co_return;
    }
    const QString message = AudioRecordingError::soundServerLost().errorDescription();
    log(QStringLiteral("The sound server did not come back: ") + message);
    // The recovering flag stays set here, so no later stream end starts this again for the same
    // session. The session itself is still the current one until it is stopped.
    Q_EMIT recordingInterrupted(message);
}

// Restarts on a worker the streams that have ended. False asks the caller to try again later; a
// stream that did come back has its ended flag cleared, so the next attempt leaves it alone.
bool AudioRecordingService::resumeStreams(const std::shared_ptr<Session>& session,
                                          const std::optional<QString>& chosenMicrophone)
{
    if (!ensureConnected())
        return false;
    std::optional<QString> microphone;
    // Everything that has to be asked of the server is asked before streamMutex is taken, which
    // keeps the time it is held shorter.
    if (chosenMicrophone && session->micEnded.load())
        microphone = sourceForDeviceID(*chosenMicrophone);
    QString monitor;
    if (session->sysEnded.load()) {
        const auto defaults = m_pulse->serverDefaults();
        const auto sinks = m_pulse->sinks();
        if (!defaults || !sinks)
            return false;
        for (const auto& sink : *sinks)
            if (sink.name == defaults->defaultSinkName)
                monitor = sink.monitorSourceName;
    }
    std::lock_guard lock(session->streamMutex);
    // A stop came first, so there is nothing to resume. True ends the caller's attempts.
    if (session->stopAtNs.load() != kUnset)
        return true;
    bool all = true;
    // Modes without system sound have no stream here and are skipped, as is a stream that is still
    // running.
    if (session->sysStream && session->sysEnded.load()) {
        std::unique_ptr<PulseRecordStream> stream =
            monitor.isEmpty() ? nullptr : makeSystemStream(session, monitor);
        const std::optional<QString> error = stream ? stream->start(m_timings.serverOperationTimeout)
                                                    : std::optional<QString>(QStringLiteral("no output"));
        if (error) {
            log(QStringLiteral("System audio could not start again: ") + *error);
            all = false;
        } else {
            log(QStringLiteral("System audio goes on from ") + stream->connectedSourceName());
            // The old stream is dropped only after the new one has started, so a failed attempt
            // leaves the session with a stream and the next attempt can still get past the
            // condition above.
            session->sysStream->stop();
            session->sysEnded = false;
            session->setSystemStream(std::move(stream));
            session->sysMonitor = monitor;
        }
    }
    if (session->micStream && session->micEnded.load()) {
        // The old stream is passed for its format, so the writer that is already open can take the
        // new buffers.
        auto stream = makeMicStream(session, microphone.value_or(QString()), session->micStream.get());
        if (const std::optional<QString> error = stream->start(m_timings.serverOperationTimeout)) {
            log(QStringLiteral("Mic could not start again: ") + *error);
            all = false;
        } else {
            log(QStringLiteral("Mic goes on from ") + stream->connectedSourceName());
            session->micStream->stop();
            session->micEnded = false;
            session->micStream = std::move(stream);
        }
    }
    return all;
}

// Gets the microphone ready through the keep-alive, finds the chosen source and starts the stream,
// with one retry. It throws when access is missing or both starts fail.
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
        // The settling time is spent only when the keep-alive really came up; if it failed, the
        // capture goes on at once.
        if (m_keepAliveState == KeepAliveState::running) {
            co_await QCoro::sleepFor(m_timings.keepAliveSettle);
            if (alive.expired())
                co_return;
        }
    }

    std::optional<QString> source;
    // With no device chosen, or one the server does not know, the source stays empty and the
    // stream is made without a particular device.
    if (const std::optional<QString> chosen = m_selectedMicDeviceID) {
        QFuture<std::optional<QString>> lookup =
            runOffThread([this, id = *chosen] { return sourceForDeviceID(id); });
        source = co_await lookup;
        if (alive.expired())
            co_return;
        if (source)
            log(QStringLiteral("Mic device set to sound server source ") + *source);
    }

    auto stream = makeMicStream(session, source.value_or(QString()), nullptr);
    // The session holds the stream from now on, so that whoever ends the session ends it.
    session->micStream = std::move(stream);
    PulseRecordStream* raw = session->micStream.get();
    QFuture<std::optional<QString>> starting =
        runOffThread([raw, timeout = m_timings.serverOperationTimeout] { return raw->start(timeout); });
    std::optional<QString> error = co_await starting;
    if (alive.expired())
        co_return;
    if (error) {
        // The retry uses the same stream object, which the session already holds, so a stop during
        // the delay still finds it.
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
            // Without this, the end of the capture would treat a stream that never started as one
            // still to be waited for.
            session->micStream.reset();
            throw AudioRecordingError::engineStartFailed(*error);
        }
        log(QStringLiteral("Mic engine started on retry"));
    }
    // Released only after the stream runs, so the microphone is held without a break between the
    // two.
    stopKeepAlive(QStringLiteral("the recording has the microphone"));
    log(QStringLiteral("Mic engine started → ") + fileNameOf(path));
}

namespace {

// One file of a recording as its queue writes it.
struct TrackFile
{
    // References into the session, so one function can write either track. When createWriter fills
    // the session's writer, writeKept() sees it through this member.
    std::unique_ptr<CafFileWriter>& writer;
    std::atomic<int64_t>& firstCaptureNs;
    std::atomic<int64_t>& framesWritten;
    // A plain integer, because only the track's own queue touches it.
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
    // 10 ms. A smaller gap is ignored and the buffers are written back to back, since otherwise
    // small clock differences would scatter bits of silence through the sound.
    constexpr int64_t kGapToleranceNs = 10'000'000; // rounding of the streams' clocks
    bool wrote = false;
    // One buffer can give several ranges when a short pause lies inside it; each is placed by its
    // own capture time.
    for (const auto& [from, to] : session.keptRanges(startNs, frames, rateHz)) {
        const int64_t fromNs = startNs + from * 1000000000 / rateHz;
        // The file is created with the first kept frame, so a recording with no kept sound leaves
        // no file. After a failed creation the writer is still null and the next buffer tries
        // again.
        if (!file.writer) {
            if (!createWriter())
                return false;
            file.firstCaptureNs = fromNs;
        } else if (file.lastEndNs != kUnset) {
            // If the file ends at 1.0 s, the next frame is from 4.0 s and a pause lasted from 2.0
            // to 3.5 s, the gap is 3.0 - 1.5 = 1.5 s. At 48000 Hz that makes 72000 frames of
            // silence.
            const int64_t gapNs = fromNs - file.lastEndNs - session.pausedNs(file.lastEndNs, fromNs);
            if (gapNs > kGapToleranceNs) {
                // Silence is written in blocks of a tenth of a second, so a long gap needs no
                // large buffer: 72000 frames take 15 blocks of 4800.
                const std::vector<float> silence(size_t(rateHz / 10) * size_t(channels), 0.0f);
                int64_t missing = gapNs * rateHz / 1000000000;
                while (missing > 0) {
                    const int64_t n = std::min<int64_t>(missing, rateHz / 10);
                    if (!file.writer->write(silence.data(), n))
                        return false;
                    // Silence counts as recorded time, just like sound.
                    file.framesWritten += n;
                    missing -= n;
                }
            }
        }
        if (!file.writer->write(samples + from * channels, to - from))
            return false;
        file.framesWritten += to - from;
        // Derived from the capture time and not from the frame count, so rounding does not add up
        // over a long recording.
        file.lastEndNs = fromNs + (to - from) * 1000000000 / rateHz;
        wrote = true;
    }
    return wrote;
}

} // namespace

// Runs on the system queue, which alone uses the system writer and its last-end mark.
void AudioRecordingService::handleSysBuffer(const std::shared_ptr<Session>& session,
                                            const std::vector<float>& samples, Clock::time_point captureStart)
{
    const int64_t frames = int64_t(samples.size()) / kSystemChannels;
    const bool wrote = writeKept(
        *session,
        {session->sysWriter, session->sysFirstCaptureNs, session->sysFramesWritten, session->sysLastEndNs},
        samples.data(), frames, kSystemSampleRateHz, kSystemChannels, toNanoseconds(captureStart), [&] {
            QString error;
            // Held before the writer fills it: a file of a running recording is never without it.
            if (!session->sysHold.isValid())
                session->sysHold = FileHold::create(session->sysTempPath);
            session->sysWriter =
                CafFileWriter::create(session->sysTempPath, kSystemSampleRateHz, kSystemChannels, &error);
            if (!session->sysWriter)
                log(QStringLiteral("Writer setup failed: ") + error);
            return bool(session->sysWriter);
        });
    // Nothing kept means paused, stopped or failed, and then the level display gets no new value.
    if (!wrote)
        return;
    if (const auto level = audiolevels::levelOfSamples(samples.data(), samples.size()))
        publishLevel(*level);
}

void AudioRecordingService::handleMicBuffer(const std::shared_ptr<Session>& session,
                                            const std::vector<float>& samples, int sampleRateHz, int channels,
                                            Clock::time_point captureStart)
{
    // Without system sound the microphone's file is already the final one; otherwise it is a
    // working file for the mix.
    const QString path = session->mode == CaptureMode::microphone ? session->finalPath : session->micTempPath;
    const int64_t frames = int64_t(samples.size()) / channels;
    const bool wrote = writeKept(
        *session,
        {session->micWriter, session->micFirstCaptureNs, session->micFramesWritten, session->micLastEndNs},
        samples.data(), frames, sampleRateHz, channels, toNanoseconds(captureStart), [&] {
            QString error;
            if (!session->micHold.isValid())
                session->micHold = FileHold::create(path);
            session->micWriter = CafFileWriter::create(path, sampleRateHz, channels, &error);
            if (!session->micWriter) {
                log(QStringLiteral("Mic file could not be created: ") + error);
                return false;
            }
            // Stored with the file's creation, because the frame count gives a time only together
            // with this rate.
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

// Called on the queues; the level fields belong to the main thread, so the update is posted there.
void AudioRecordingService::publishLevel(float level)
{
    QMetaObject::invokeMethod(
        this,
        [this, level] {
            // The signal for the current level is sent only on a change, while the history below
            // takes each value, equal or not, so that it keeps pace with the buffers.
            if (m_currentAudioLevel != level) {
                m_currentAudioLevel = level;
                Q_EMIT currentAudioLevelChanged();
            }
            audiolevels::appendLevel(m_audioLevels, level);
            Q_EMIT audioLevelsChanged();
        },
        Qt::QueuedConnection);
}

// Waits for late sound, stops the streams, drains the queues and finishes the writers, in that
// order. It blocks throughout, so the coroutine stops run it on a worker.
void AudioRecordingService::finishCapture(const std::shared_ptr<Session>& session)
{
    // Makes a second call for a finished session harmless.
    if (session->captureFinished)
        return;
    // First the sound captured before the stop, which the server delivers with its latency.
    const int64_t stopAt = session->stopAtNs.load();
    // Set before the mutex is taken, so time spent waiting for a switch of the output uses up part
    // of the limit.
    const auto flushDeadline = Clock::now() + m_timings.stopFlushLimit;
    auto delivered = [stopAt](const std::unique_ptr<PulseRecordStream>& stream,
                              const std::atomic<int64_t>& upTo, const std::atomic<bool>& ended) {
        // A stream needs no waiting when it is absent, has ended or has delivered up to the stop.
        // With a stop at 10.00 s, a mark at 9.98 s still waits and one at 10.02 s does not.
        return !stream || ended.load() || stopAt == kUnset || upTo.load() >= stopAt;
    };
    // Held to the end of the function. A switch or resume that waited for it finds stopAtNs set
    // afterwards and starts no stream.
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
    // Buffers already posted are still written here, and writeKept() trims them to the stop.
    // Finishing a writer before this could close a file that a job is still filling.
    m_sysQueue->drain();
    m_micQueue->drain();
    if (session->sysWriter)
        session->sysWriter->finish();
    if (session->micWriter)
        session->micWriter->finish();
    // Set last, because hasOpenRecordingFiles() takes it to mean that both files are closed.
    session->captureFinished = true;
}

} // namespace corvinta
