#pragma once
// The recorder's keep-alive (AudioRecordingKeepAlive.cpp): a record stream from the microphone
// that holds a headset in its microphone (call) profile around recordings, so that a capture
// does not wait for the profile to switch. What it does and logs: AudioRecordingService.h.
//
//   requestKeepAlive(m_timings.keepAliveBeforeCapture);   // main thread
//   co_await keepAliveSettled();                         // no connect under way any more
//
// Threads:
// - Its state (idle, connecting, running), its timer, the list of attempts, the running stream
//   and the connect's promise are the main thread's; requestKeepAlive(), stopKeepAlive(),
//   keepAliveSettled() and keepAliveConnected() run there only.
// - A connect runs on the recorder's pool: the server lookups and the stream's start block
//   there, never on the main thread. Until its result is back on the main thread (posted
//   through the event loop, which drops it once the service is gone) the attempt's stream is
//   the pool job's; only `stopped` crosses threads, as an atomic, so that a stop during the
//   connect ends it without waiting for it. A stream whose start comes back after its stop is
//   closed at once.
// - The destructor stops it, waits for the pool, and then closes the attempts whose result the
//   event loop has not delivered.
#include "AudioRecordingService.h"
#include "PulseRecordStream.h"

#include <QString>
#include <atomic>
#include <memory>

namespace corvinta {

// One connect of the keep-alive's stream. Made on the main thread; its stream belongs to the
// pool job that starts it until the job's result is back on the main thread (or the
// destructor has waited for the job).
struct AudioRecordingService::KeepAliveAttempt
{
    std::unique_ptr<PulseRecordStream> stream;
    std::atomic<bool> stopped{false}; // the keep-alive was stopped before it started
    QString stopReason;               // main thread
};

} // namespace corvinta
