#pragma once
// The recorder's devices (AudioRecordingDevices.cpp): the sound server's connection, its
// inputs and outputs, the chosen microphone, the names of the default devices, and the server's
// device events, which refresh the lists and let a recording follow the default output.
//
//   requestDeviceRefresh(true);   // main thread: asks on the pool, applies on the main thread
//
// Threads:
// - The device lists, the chosen microphone, the device names and the refresh flags are the
//   main thread's; their properties change there (applyDevices()).
// - ensureConnected(), microphoneAuthorized(), sourceForDeviceID() and queryDevices() block for
//   the server: only the recorder's pool calls them. A refresh gathers a DeviceSnapshot there
//   and posts it, as a value, to the main thread (dropped once the service is gone); one
//   refresh runs at a time and a request meanwhile runs once more after it.
// - The server's event handler runs on the server's thread: it posts to the main thread and
//   returns. The main thread then coalesces a burst of events into one refresh, and a recording
//   of the computer's sound asks its session to follow the default output (AudioRecordingSession.h).
// - No new connection is made once the destructor has begun (m_shuttingDown).
#include "AudioRecordingService.h"
#include "PulseAudioContext.h"

#include <QList>
#include <optional>

namespace corvinta {

// What the server said of its devices, gathered on the pool.
struct AudioRecordingService::DeviceSnapshot
{
    bool connected = false;
    std::optional<QList<PulseAudioContext::Device>> sources;
    std::optional<QList<PulseAudioContext::Device>> sinks;
    std::optional<PulseAudioContext::ServerDefaults> defaults;
};

} // namespace corvinta
