#pragma once
// A record stream from one source of the sound server: a microphone, or the monitor of an
// output (the computer's sound). Samples arrive as interleaved 32-bit float.
//
//   PulseRecordStream mic(pulse, u"alsa_input.usb-…"_qs, std::nullopt, u"Microphone"_qs,
//                         [&](const float* s, size_t frames, auto& fmt, auto t) { queue.post(…); });
//   if (auto error = mic.start()) …; … mic.stop();
//
// Threads and locks:
// - The data handler and the failure handler run on the context's main-loop thread with the
//   main-loop lock held. They copy what they need and return; they never block and never
//   wait for another thread (post the copy to a queue of your own).
// - start() and stop() take the main-loop lock and block for a round trip to the server.
//   Never call them from a handler or from the main-loop thread. start() returns at once, with
//   an error, once the context's calls are abandoned (PulseAudioContext::abandonCalls()).
// - After stop() returns no handler is running and none is called again (the callbacks are
//   detached under the lock before the stream is disconnected). The destructor stops.
// - The context must outlive the stream.
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct pa_stream;
struct pa_operation;
struct pa_timing_info;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace corvinta {

class PulseAudioContext;

class PulseRecordStream
{
public:
    struct Format
    {
        int sampleRateHz = 48000;
        int channels = 2;
    };
    // frames: samples per channel in `samples` (interleaved, format.channels each);
    // captureStart: when the first of them was recorded. The stream's sample clock gives the
    // times: each sample follows the one before at the sample rate, so sound the server
    // captured without a break is delivered without one, however late this process reads it
    // (a busy machine leaves it unscheduled; the server keeps the sound meanwhile). The clock
    // is placed, and checked whenever data comes later than it allows, by the server's own
    // position in the stream: the index it has written up to, and when. When that position
    // shows a break (the source stalled: a suspended device, an output that renders nothing
    // while idle), a new span starts where the position places its data, and the time between
    // is a gap. Data is held back while the server is asked. A span is never placed before
    // start(), nor later than its data arrived. The server's latency figures are not used: a monitor
    // of an output that renders ahead reports the time it is ahead, not a delay.
    using DataHandler = std::function<void(const float* samples, size_t frames, const Format& format,
                                           std::chrono::steady_clock::time_point captureStart)>;
    // The stream ended by itself (its source went away, the server was lost).
    using FailureHandler = std::function<void(const QString& reason)>;

    // sourceName: empty records from the server's default source. format: none records in the
    // source's own rate and channel count; given, the server converts to it.
    // fragmentMilliseconds: the latency asked of the server, and the length of the blocks the
    // data handler receives (the server's small pieces are gathered into blocks this long, and
    // larger pieces cut), in the stream's own rate and channel count.
    // stallTolerance: a break in the server's position longer than this, still there as long
    // again later, starts a new span (shorter ones are the jitter of the source's blocks; one
    // that closes meanwhile was a held-up server catching up).
    PulseRecordStream(PulseAudioContext& context, QString sourceName, std::optional<Format> format,
                      QString streamName, DataHandler onData, int fragmentMilliseconds = 20,
                      std::chrono::milliseconds stallTolerance = std::chrono::milliseconds(200));
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    void setFailureHandler(FailureHandler handler); // before start()
    void setSourceName(QString sourceName);         // before start(); empty: the default source

    // Connects the stream and waits until it records, at most `timeout`; the error text on
    // failure.
    std::optional<QString> start(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void stop();

    // Valid once start() succeeded: the format the data handler receives and the source the
    // server connected the stream to.
    Format format() const { return m_format; }
    QString connectedSourceName() const { return m_connectedSource; }

private:
    static void onRead(pa_stream* s, size_t bytes, void* self);
    static void onState(pa_stream* s, void* self);
    static void onTiming(pa_stream* s, int success, void* self);
    void askServerLocked(int64_t index); // main-loop thread
    void placeHeldData(const pa_timing_info* info);
    static void onBreakChecked(pa_mainloop_api* api, pa_time_event* event, const timeval* time, void* self);
    void startSpan(int64_t index, std::chrono::steady_clock::time_point placed);
    // During a break check: the held placement, narrowed by the frames that have come since.
    std::chrono::steady_clock::time_point heldPlacementNow() const;
    void detachLocked();
    void deliverPending(bool all); // main-loop thread
    // Where the stream's clock places the frame of this index, on the current span.
    std::chrono::steady_clock::time_point clockAt(int64_t index) const;
    std::optional<Format> sourceFormatLocked(const QByteArray& source);

    PulseAudioContext& m_context;
    QString m_sourceName;
    std::optional<Format> m_requestedFormat;
    QString m_streamName;
    DataHandler m_onData;
    FailureHandler m_onFailure;
    int m_fragmentMilliseconds;
    Format m_format;
    QString m_connectedSource;
    pa_stream* m_stream = nullptr; // guarded by the main-loop lock
    std::chrono::milliseconds m_stallTolerance;
    // Main-loop thread only: the block being gathered, the sample clock (when sample 0 of the
    // current span was recorded, the span's first sample index) and the samples read so far.
    std::vector<float> m_pending;
    int64_t m_pendingIndex = 0; // stream index of the first pending frame
    int64_t m_framesRead = 0;
    bool m_clockSet = false;
    std::chrono::steady_clock::time_point m_spanOrigin; // time of the span's first sample
    int64_t m_spanIndex = 0;
    // Data from this index on is held back until the server has told its position (the first
    // data, or data later than the clock allows); the request, guarded by the main-loop lock.
    std::optional<int64_t> m_heldIndex;
    pa_operation* m_timingRequest = nullptr;
    // While a lag of the server's position is confirmed as a break (the timer runs): the
    // latest time the held frame can have been recorded, by what has come since.
    pa_time_event* m_breakCheck = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_heldPlacement;
    std::chrono::steady_clock::time_point m_startedAt; // when start() was called
    bool m_ready = false;                              // guarded by the main-loop lock
};

} // namespace corvinta
