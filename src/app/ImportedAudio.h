#pragma once
// What an import does with the file the user chose, before a meeting is made of it: one check
// and one copy for every import path (the today feed, the calendar, the recording screen), and
// a look at the copy's audio. Each failure is a clause for the sentence the screens show.
//
//   const importing::Copied copied = importing::copyChosenFile(chosen, partial, stop);
//   if (!copied.ok) showError(importing::failureSentence(name, copied.problem));
//   const importing::Probe probe = importing::probeAudio(copy);
//
// Plain functions; the copy and the probe block, so they run on a worker thread.
#include <QString>
#include <QUuid>
#include <atomic>

namespace corvinta {
class FileHold;
}

namespace corvinta::importing {

struct Copied
{
    bool ok = false;
    QString problem; // why not, as a clause: "it is a pipe, not a file"
};

// Opens `source` without blocking (a pipe or a device never holds the copy up), checks on the
// opened file that it is a regular, readable, non-empty file, and copies it into `destination`,
// which it creates readable by the user alone. Reads in blocks and ends, removing what it wrote,
// once `stop` is set. When `hold` is given, the destination is held from its creation on, and
// stays held through `hold` after the call (for its rename).
Copied copyChosenFile(const QString& source, const QString& destination, const std::atomic<bool>& stop,
                      FileHold* hold = nullptr);

struct Probe
{
    double seconds = 0; // the length its container declares, or else the length decoded
    QString problem;    // empty when the file is audio a meeting can be made of
};

// Whether the copy holds one local recording the decoder reads (no playlist, a sample rate a
// recording has, at most 24 hours) and how long it is.
Probe probeAudio(const QString& path);

// "Couldn't import “Standup.m4a”: it is empty."
QString failureSentence(const QString& fileName, const QString& problem);

// The copy's name: the meeting's id, "_" and the chosen file's name, cut (its extension kept)
// so that the whole fits a file system's 255 bytes.
QString copyName(const QUuid& meetingId, const QString& fileName);

} // namespace corvinta::importing
