#pragma once
// The "minutes:seconds" label of durations, screenshot times, transcript times, the exports and
// the playback bar.
#include <QString>

namespace corvinta {

// Truncates toward zero, then "%d:%02d" with no hours field: 3725 s -> "62:05", 61.9 s ->
// "1:01", 0.4 s -> "0:00". A negative time or a value that is not a finite number reads
// "0:00"; values beyond the signed 64-bit range are clamped to it.
QString formatTimeLabel(double seconds);

} // namespace corvinta
