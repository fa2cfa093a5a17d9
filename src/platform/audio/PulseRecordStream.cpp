#include "PulseRecordStream.h"

#include "PulseAudioContext.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

PulseRecordStream::PulseRecordStream(PulseAudioContext& context, QString sourceName,
                                     std::optional<Format> format, QString streamName, DataHandler onData,
                                     int fragmentMilliseconds)
    : m_context(context), m_sourceName(std::move(sourceName)), m_requestedFormat(format),
      m_streamName(std::move(streamName)), m_onData(std::move(onData)),
      m_fragmentMilliseconds(fragmentMilliseconds)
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

void PulseRecordStream::onRead(pa_stream* s, size_t, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    const size_t channels = size_t(me->m_format.channels);
    const size_t frameBytes = sizeof(float) * channels;
    const size_t blockFrames =
        std::max<size_t>(1, size_t(me->m_format.sampleRateHz) * size_t(me->m_fragmentMilliseconds) / 1000);
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data && frameBytes > 0 && me->m_onData) {
            // The server hands out what it has, often a few frames at a time: gather a block.
            const size_t frames = bytes / frameBytes;
            if (me->m_pending.empty()) {
                pa_usec_t latency = 0;
                int negative = 0;
                std::chrono::microseconds back(0);
                if (pa_stream_get_latency(s, &latency, &negative) == 0 && !negative)
                    back = std::chrono::microseconds(latency);
                me->m_pendingStart = std::chrono::steady_clock::now() - back;
            }
            const float* samples = static_cast<const float*>(data);
            me->m_pending.insert(me->m_pending.end(), samples, samples + frames * channels);
            const size_t pendingFrames = me->m_pending.size() / channels;
            if (pendingFrames >= blockFrames) {
                me->m_onData(me->m_pending.data(), pendingFrames, me->m_format, me->m_pendingStart);
                me->m_pending.clear();
            }
        }
        pa_stream_drop(s); // a hole (data == nullptr) is dropped as well
    }
}

std::optional<QString> PulseRecordStream::start()
{
    PulseAudioContext::Lock lock(m_context.mainloop());
    if (m_stream)
        return std::nullopt;
    pa_context* ctx = m_context.context();
    if (!ctx || pa_context_get_state(ctx) != PA_CONTEXT_READY)
        return QStringLiteral("Not connected to the sound server");

    pa_sample_spec sampleSpec;
    sampleSpec.format = PA_SAMPLE_FLOAT32LE;
    sampleSpec.rate = uint32_t(m_requestedFormat ? m_requestedFormat->sampleRateHz : 48000);
    sampleSpec.channels = uint8_t(m_requestedFormat ? m_requestedFormat->channels : 2);
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                   PA_STREAM_INTERPOLATE_TIMING);
    if (!m_requestedFormat)
        flags = pa_stream_flags_t(flags | PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS);

    m_pending.clear();
    m_pending.reserve(size_t(sampleSpec.rate) * sampleSpec.channels * size_t(m_fragmentMilliseconds) / 500);
    m_stream = pa_stream_new(ctx, m_streamName.toUtf8().constData(), &sampleSpec, nullptr);
    if (!m_stream)
        return QString::fromUtf8(pa_strerror(pa_context_errno(ctx)));
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);

    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(m_fragmentMilliseconds) * PA_USEC_PER_MSEC, &sampleSpec));
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    const QByteArray source = m_sourceName.toUtf8();
    if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(), &attr, flags) <
        0) {
        const QString error = QString::fromUtf8(pa_strerror(pa_context_errno(ctx)));
        detachLocked();
        return error;
    }
    pa_stream_state_t state = pa_stream_get_state(m_stream);
    while (state != PA_STREAM_READY && state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) {
        pa_threaded_mainloop_wait(m_context.mainloop());
        state = pa_stream_get_state(m_stream);
    }
    if (state != PA_STREAM_READY) {
        const QString error = QString::fromUtf8(pa_strerror(pa_context_errno(ctx)));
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
