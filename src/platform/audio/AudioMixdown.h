#pragma once
// Mixes audio files into one AAC stream in an M4A file: each track is decoded, converted to
// the output format and placed at its own start time; the tracks are summed (no level
// scaling; the sum is clipped to full scale).
//
//   auto result = mixdownToM4a({{sysPath, 0.0}, {micPath, 0.42}}, finalPath);
//   if (result.outcome != MixdownResult::Outcome::Completed) … result.error …
//
// Blocking and CPU-bound: run it on a worker thread. Reentrant (no shared state); another thread
// may stop a mix through MixdownOptions::cancel.
#include <QList>
#include <QString>
#include <atomic>

namespace corvinta {

struct MixdownTrack
{
    QString path;
    double startSeconds = 0; // where the track's first sample lands in the mix
};

struct MixdownOptions
{
    int sampleRateHz = 48000;
    int channels = 2;
    int bitRate = 128000; // AAC bits per second for the whole stream
    // Read before each block of output, from the mixing thread: once true the mix stops and
    // fails its export (no output is left). Null: the mix runs to its end.
    const std::atomic<bool>* cancel = nullptr;
};

struct MixdownResult
{
    enum class Outcome {
        Completed,         // the M4A file is complete
        PreparationFailed, // a track could not be read; no output file was made
        ExportFailed,      // encoding or writing failed; the partial output was removed
    };
    Outcome outcome = Outcome::Completed;
    QString error;
    int tracksMixed = 0; // tracks that held an audio stream
    // Per track, in the order given: the seconds of it the mix consumed, and whether that was
    // all of it (read to its end without an error; a track without an audio stream counts as
    // used up). A working file may be deleted only when it was used up.
    struct TrackUse
    {
        double secondsConsumed = 0;
        bool usedUp = false;
    };
    QList<TrackUse> tracks;
};

// A track whose file holds no audio stream contributes nothing; one that cannot be opened
// fails the preparation. With no audio at all the preparation fails too. A track that cannot
// be read to its end (a read error, a file shorter than its header says) fails the export.
MixdownResult mixdownToM4a(const QList<MixdownTrack>& tracks, const QString& outputPath,
                           const MixdownOptions& options = {});

} // namespace corvinta
