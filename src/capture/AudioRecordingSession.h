#pragma once
// One recording of the recorder (AudioRecordingService): its files, its capture gate and, once
// started, its streams and writers. Internal to the recorder's files; the service's header says
// what the recorder does as a whole.
//
//   auto session = std::make_shared<Session>();      // the start, on the main thread
//   session->keptRanges(startNs, frames, rateHz);    // a queue: which frames the gate keeps
//
// Threads (session and streams: AudioRecordingStreams.cpp, its start in AudioRecordingService.cpp):
// - The main thread makes the session at the start, sets its paths and mode before any job
//   that reads them runs, and appends to the pauses (under gateMutex) while it records.
// - The sound server's thread runs the streams' data handlers: they read sysActive, set the
//   delivery marks and post a copy of each buffer to the recorder's queues, nothing more.
// - The queues ("corv.audio.sys", "corv.audio.mic") own the writers and the last-end marks
//   until the capture ends; they read the gate (keptRanges(), pausedNs()) and set the first
//   capture times and the frame counts, which any thread reads as atomics.
// - The system stream and its monitor are guarded by streamMutex: the start sets them on the
//   main thread, a switch of the output replaces them on a worker (holding the mutex while the
//   new stream starts, a server round trip), and the end of the capture stops them on a worker.
//   The main thread never waits for that mutex: it reads whether there is a stream from
//   sysStreamPresent, which every change of the stream sets under the mutex.
// - finishCapture() (a worker, or the destructor once every worker has ended) takes the
//   writers back after the queues are drained; settledFiles is written by the mix before
//   `settled`, and read on the main thread once the mix's job has come back.
#include "AudioRecordingService.h"
#include "CafFileWriter.h"
#include "FileHold.h"
#include "PulseRecordStream.h"
#include "RecordingFiles.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvinta {

namespace recordingsession {

inline constexpr int kSystemSampleRateHz = 48000;
inline constexpr int kSystemChannels = 2;
// A time (steady clock, ns) not reached yet.
inline constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

inline int64_t toNanoseconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

inline QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The recorder's log lines ("[AudioRecordingService] …").
void log(const QString& text);

} // namespace recordingsession

struct AudioRecordingService::Session
{
    static constexpr int64_t kUnset = recordingsession::kUnset;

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
    bool quickStop = false;  // main thread: the stop keeps the working files unmixed
    bool recovering = false; // main thread: a stream ended, and the recording sees to it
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

    // Set on the main thread during the start, before any job that reads it runs; replaced by
    // a worker that resumes the recording after its sound server came back, and stopped by
    // finishCapture() on a worker, both under streamMutex.
    std::unique_ptr<PulseRecordStream> micStream;

    std::unique_ptr<CafFileWriter> sysWriter; // belongs to the system queue until the drain
    std::unique_ptr<CafFileWriter> micWriter; // belongs to the microphone queue until the drain
    // Each file of the recording is held (FileHold) from its creation until the stop has settled
    // it, so that a start-up's recovery of crashed recordings leaves it alone. Made by the queue
    // that creates the file, released on the main thread once the queues are drained.
    FileHold sysHold;
    FileHold micHold;
    void releaseHolds()
    {
        sysHold.release();
        micHold.release();
    }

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
    TrackStarts mixStarts() const;
    // Capture time (steady clock, ns) of the recording's first written frame, the earlier of the
    // two tracks': time 0 of the mix. kUnset before a frame is written.
    int64_t originNs() const;
    // Paused time within [fromNs, toNs).
    int64_t pausedNs(int64_t fromNs, int64_t toNs) const;
    // The frames of a buffer that the gate keeps, as [first, last) index ranges: those
    // captured outside every pause and before the stop, to the frame.
    std::vector<std::pair<int64_t, int64_t>> keptRanges(int64_t startNs, int64_t frames, int rateHz) const;
};

} // namespace corvinta
