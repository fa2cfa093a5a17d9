#pragma once
// The recorder's mix (stop and mix: AudioRecordingStop.cpp): the two working files of a
// recording of the computer's sound, placed at their starts, mixed into its final M4A file.
//
//   recordingmix::mixWorkingFiles(sys, 0.0, mic, 0.42, final, u" — the working files are kept"_qs);
//
// Threads:
// - A mix blocks for the whole encode and is CPU-bound: it runs on a worker of the recorder's
//   pool (a stop's mixAudio(), counted by runOffThread()), on a worker of the application's
//   pool for the working files a quick stop kept (mixKeptWorkingFiles()), or in the destructor
//   once every worker has ended; never on the main thread while it serves the window.
// - A mix reads its files after their capture has finished (the writers are finished and no
//   queue writes them any more) and touches no session field but settledFiles and `settled`,
//   which it writes last, in that order; the main thread reads them after the mix's job is back.
// - `cancel` (the recorder's leaveUnfinishedMixes() flag) is read between blocks from the
//   mixing thread while the main thread may set it: a set flag stops the mix at its next
//   block and leaves the working files for the next start.
// - The stops themselves (stopRecording(), stopRecordingQuick(), endSessionState()) run on the
//   main thread and await the capture's end and the mix on the pool.
#include <QString>
#include <atomic>

namespace corvinta::recordingmix {

// Mixes the working files that exist into `output`, each track at its start (seconds, pauses
// left out). True when the mix completed and used all of every track; `fallback` ends the log
// line of a failure. A working file is never removed here.
bool mixWorkingFiles(const QString& sys, double sysStartSeconds, const QString& mic, double micStartSeconds,
                     const QString& output, const QString& fallback,
                     const std::atomic<bool>* cancel = nullptr);

} // namespace corvinta::recordingmix
