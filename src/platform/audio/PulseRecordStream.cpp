#include "PulseRecordStream.h"

#include "PulseAudioContext.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace corvinta {

PulseRecordStream::PulseRecordStream(PulseAudioContext& context, QString sourceName,
                                     std::optional<Format> format, QString streamName, DataHandler onData,
                                     int fragmentMilliseconds, std::chrono::milliseconds stallTolerance)
    : m_context(context), m_sourceName(std::move(sourceName)), m_requestedFormat(format),
      m_streamName(std::move(streamName)), m_onData(std::move(onData)),
      m_fragmentMilliseconds(fragmentMilliseconds), m_stallTolerance(stallTolerance)
{
}

PulseRecordStream::~PulseRecordStream()
{
    stop();
}

void PulseRecordStream::setFailureHandler(FailureHandler handler)
{
    m_onFailure = std::move(handler);
}

void PulseRecordStream::setSourceName(QString sourceName)
{
    m_sourceName = std::move(sourceName);
}

void PulseRecordStream::onState(pa_stream* s, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY) {
        // Read callbacks may follow before start() wakes up: the format is known first.
        const pa_sample_spec* actual = pa_stream_get_sample_spec(s);
        me->m_format = Format{int(actual->rate), int(actual->channels)};
    }
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && me->m_ready) {
        me->m_ready = false;
        if (me->m_onFailure) {
            const int error = pa_context_errno(pa_stream_get_context(s));
            me->m_onFailure(error ? QString::fromUtf8(pa_strerror(error))
                                  : QStringLiteral("the stream was closed by the sound server"));
        }
    }
    pa_threaded_mainloop_signal(me->m_context.mainloop(), 0);
}

namespace {
std::chrono::nanoseconds framesToDuration(int64_t frames, int rateHz)
{
    return std::chrono::nanoseconds(frames * 1000000000 / std::max(1, rateHz));
}
} // namespace

std::chrono::steady_clock::time_point PulseRecordStream::clockAt(int64_t index) const
{
    return m_spanOrigin + framesToDuration(index - m_spanIndex, m_format.sampleRateHz);
}

void PulseRecordStream::deliverPending(bool all)
{
    const size_t channels = size_t(std::max(1, m_format.channels));
    const size_t blockFrames =
        std::max<size_t>(1, size_t(m_format.sampleRateHz) * size_t(m_fragmentMilliseconds) / 1000);
    size_t offset = 0; // in frames
    size_t pendingFrames = m_pending.size() / channels;
    while (pendingFrames - offset >= blockFrames || (all && pendingFrames > offset)) {
        const size_t frames = std::min(blockFrames, pendingFrames - offset);
        const int64_t index = m_pendingIndex + int64_t(offset);
        m_onData(m_pending.data() + offset * channels, frames, m_format, clockAt(index));
        offset += frames;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset * channels));
    m_pendingIndex += int64_t(offset);
}

void PulseRecordStream::onRead(pa_stream* s, size_t, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    const size_t channels = size_t(me->m_format.channels);
    const size_t frameBytes = sizeof(float) * channels;
    const int64_t before = me->m_framesRead;
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            break;
        if (frameBytes > 0 && me->m_onData) {
            // The server hands out what it has, often a few frames at a time: gather blocks.
            // A hole in the stream is silence: the frames after it keep their place.
            const size_t frames = bytes / frameBytes;
            if (data) {
                const float* samples = static_cast<const float*>(data);
                me->m_pending.insert(me->m_pending.end(), samples, samples + frames * channels);
            } else {
                me->m_pending.insert(me->m_pending.end(), frames * channels, 0.0f);
            }
            me->m_framesRead += int64_t(frames);
        }
        pa_stream_drop(s);
    }
    if (me->m_framesRead == before)
        return; // nothing new
    if (me->m_heldIndex) {
        // Held back until the server answers, or while a break is being confirmed: the held
        // frame was recorded no later than now less the frames that have come since.
        if (me->m_breakCheck)
            me->m_heldPlacement = me->heldPlacementNow();
        return;
    }
    if (!me->m_clockSet) {
        me->askServerLocked(before);
        return;
    }
    // Everything readable has been read, so the newest sample was recorded no later than now.
    const auto now = std::chrono::steady_clock::now();
    const auto latest = now - framesToDuration(me->m_framesRead - before, me->m_format.sampleRateHz);
    if (latest - me->clockAt(before) > me->m_stallTolerance) {
        // Later than the clock allows: the source stalled, or this thread was held up while the
        // server kept the sound for it. What came before goes out on the clock; the rest waits
        // for the server's position, which tells the two apart.
        const int64_t keep = before - me->m_pendingIndex;
        if (keep > 0) {
            std::vector<float> fresh(me->m_pending.begin() + std::ptrdiff_t(size_t(keep) * channels),
                                     me->m_pending.end());
            me->m_pending.resize(size_t(keep) * channels);
            me->deliverPending(true);
            me->m_pending = std::move(fresh);
        }
        me->askServerLocked(before);
        return;
    }
    me->deliverPending(false);
}

void PulseRecordStream::askServerLocked(int64_t index)
{
    m_heldIndex = index;
    m_timingRequest = pa_stream_update_timing_info(m_stream, &PulseRecordStream::onTiming, this);
    if (!m_timingRequest)
        placeHeldData(nullptr);
}

void PulseRecordStream::onTiming(pa_stream* s, int success, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    if (me->m_timingRequest) {
        pa_operation_unref(me->m_timingRequest);
        me->m_timingRequest = nullptr;
    }
    if (me->m_heldIndex)
        me->placeHeldData(success ? pa_stream_get_timing_info(s) : nullptr);
}

void PulseRecordStream::placeHeldData(const pa_timing_info* info)
{
    const int64_t index = *m_heldIndex;
    m_heldIndex.reset();
    const int rate = m_format.sampleRateHz;
    const auto now = std::chrono::steady_clock::now();
    // The held data was recorded no later than it arrived ...
    auto placed = now - framesToDuration(m_framesRead - index, rate);
    const int64_t frameBytes = int64_t(sizeof(float)) * std::max(1, m_format.channels);
    if (info && !info->write_index_corrupt) {
        // ... and by the server's position: the frame it had written up to at `timestamp` was
        // recorded then, the ones before it at the sample rate.
        timeval wallNow;
        pa_gettimeofday(&wallNow);
        const int64_t ageUs = (int64_t(wallNow.tv_sec) - int64_t(info->timestamp.tv_sec)) * 1000000 +
                              (int64_t(wallNow.tv_usec) - int64_t(info->timestamp.tv_usec));
        const auto at = now - std::chrono::microseconds(std::max<int64_t>(0, ageUs));
        placed = std::min(placed, at - framesToDuration(info->write_index / frameBytes - index, rate));
    }
    if (!m_clockSet) {
        m_clockSet = true;
        m_spanOrigin = std::max(placed, m_startedAt);
        m_spanIndex = index;
    } else if (placed - clockAt(index) > m_stallTolerance) {
        // The server's position lags: a break in the source, or a server that was held up
        // itself and is still making up what its sinks owe, handing the sound over in pieces.
        // Only a lag that lasts is a break; the data waits meanwhile.
        m_breakCheck = pa_context_rttime_new(
            m_context.context(),
            pa_rtclock_now() +
                pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(m_stallTolerance).count()),
            &PulseRecordStream::onBreakChecked, this);
        if (m_breakCheck) {
            m_heldIndex = index;
            m_heldPlacement = placed;
            return;
        }
        startSpan(index, placed);
    }
    deliverPending(false);
}

void PulseRecordStream::onBreakChecked(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    api->time_free(event);
    me->m_breakCheck = nullptr;
    const int64_t index = *me->m_heldIndex;
    const auto placed = me->heldPlacementNow();
    me->m_heldIndex.reset();
    me->m_heldPlacement.reset();
    if (placed - me->clockAt(index) > me->m_stallTolerance)
        me->startSpan(index, placed);
    me->deliverPending(false);
}

std::chrono::steady_clock::time_point PulseRecordStream::heldPlacementNow() const
{
    return std::min(*m_heldPlacement,
                    std::chrono::steady_clock::now() -
                        framesToDuration(m_framesRead - *m_heldIndex, m_format.sampleRateHz));
}

void PulseRecordStream::startSpan(int64_t index, std::chrono::steady_clock::time_point placed)
{
    // The source broke off: the data from `index` on starts a new span.
    m_spanOrigin = placed;
    m_spanIndex = index;
}

std::optional<PulseRecordStream::Format> PulseRecordStream::sourceFormatLocked(const QByteArray& source)
{
    struct Request
    {
        pa_threaded_mainloop* mainloop;
        std::optional<Format> format;
    } request{m_context.mainloop(), std::nullopt};
    pa_operation* op = pa_context_get_source_info_by_name(
        m_context.context(), source.isEmpty() ? "@DEFAULT_SOURCE@" : source.constData(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* r = static_cast<Request*>(data);
            if (eol == 0 && info)
                r->format = Format{int(info->sample_spec.rate), int(info->sample_spec.channels)};
            else
                pa_threaded_mainloop_signal(r->mainloop, 0);
        },
        &request);
    if (!m_context.waitLocked(op))
        return std::nullopt;
    return request.format;
}

std::optional<QString> PulseRecordStream::start(std::chrono::milliseconds timeout)
{
    PulseAudioContext::Lock lock(m_context.mainloop());
    if (m_stream)
        return std::nullopt;
    if (!m_context.readyLocked())
        return QStringLiteral("Not connected to the sound server");
    if (m_context.abandonedLocked())
        return QStringLiteral("the calls to the sound server were abandoned");
    PulseAudioContext::Call call(m_context);
    pa_context* ctx = m_context.context();
    // The waits below release the lock; the connection may end meanwhile.
    auto errorText = [&] {
        return m_context.context() == ctx ? QString::fromUtf8(pa_strerror(pa_context_errno(ctx)))
                                          : QStringLiteral("the connection to the sound server was closed");
    };

    const QByteArray source = m_sourceName.toUtf8();
    // The buffer sizes are in bytes of the stream's format: in the source's own format they
    // must be computed from that format (a 16 kHz mono microphone moves a sixth of the bytes
    // of 48 kHz stereo in the same time).
    const Format asked =
        m_requestedFormat ? *m_requestedFormat : sourceFormatLocked(source).value_or(Format{});
    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = uint32_t(asked.sampleRateHz);
    sampleFormat.channels = uint8_t(asked.channels);
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                   PA_STREAM_INTERPOLATE_TIMING);
    if (!m_requestedFormat)
        flags = pa_stream_flags_t(flags | PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS);

    m_format = asked;
    m_pending.clear();
    m_pending.reserve(size_t(sampleFormat.rate) * sampleFormat.channels * size_t(m_fragmentMilliseconds) /
                      500);
    m_pendingIndex = 0;
    m_framesRead = 0;
    m_clockSet = false;
    m_heldIndex.reset();
    m_heldPlacement.reset();
    m_startedAt = std::chrono::steady_clock::now();
    if (m_context.context() != ctx)
        return errorText();
    m_stream = pa_stream_new(ctx, m_streamName.toUtf8().constData(), &sampleFormat, nullptr);
    if (!m_stream)
        return errorText();
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);

    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.fragsize =
        uint32_t(pa_usec_to_bytes(pa_usec_t(m_fragmentMilliseconds) * PA_USEC_PER_MSEC, &sampleFormat));
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(), &attr, flags) <
        0) {
        const QString error = errorText();
        detachLocked();
        return error;
    }
    struct Deadline
    {
        pa_threaded_mainloop* mainloop;
        bool expired = false;
    } deadline{m_context.mainloop()};
    pa_time_event* timer = pa_context_rttime_new(
        ctx, pa_rtclock_now() + pa_usec_t(std::max<int64_t>(0, timeout.count())) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* d = static_cast<Deadline*>(data);
            d->expired = true;
            pa_threaded_mainloop_signal(d->mainloop, 0);
        },
        &deadline);
    pa_stream_state_t state = pa_stream_get_state(m_stream);
    while (state != PA_STREAM_READY && state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED &&
           !deadline.expired && !m_context.abandonedLocked()) {
        pa_threaded_mainloop_wait(m_context.mainloop());
        state = pa_stream_get_state(m_stream);
    }
    if (timer)
        pa_threaded_mainloop_get_api(m_context.mainloop())->time_free(timer);
    if (state != PA_STREAM_READY) {
        const QString error = deadline.expired ? QStringLiteral("the sound server did not start the stream")
                              : m_context.abandonedLocked()
                                  ? QStringLiteral("the calls to the sound server were abandoned")
                                  : errorText();
        detachLocked();
        return error;
    }
    m_connectedSource = QString::fromUtf8(pa_stream_get_device_name(m_stream));
    m_ready = true;
    return std::nullopt;
}

void PulseRecordStream::detachLocked()
{
    if (!m_stream)
        return;
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (m_timingRequest) {
        pa_operation_cancel(m_timingRequest);
        pa_operation_unref(m_timingRequest);
        m_timingRequest = nullptr;
    }
    if (m_breakCheck) {
        pa_threaded_mainloop_get_api(m_context.mainloop())->time_free(m_breakCheck);
        m_breakCheck = nullptr;
    }
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_ready = false;
}

void PulseRecordStream::stop()
{
    PulseAudioContext::Lock lock(m_context.mainloop());
    detachLocked();
}

} // namespace corvinta
