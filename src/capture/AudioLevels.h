#pragma once
// The input level of one buffer and the short level history the waveform draws.
#include <QList>
#include <cstddef>
#include <optional>

namespace corvinta {

namespace audiolevels {

inline constexpr qsizetype kHistoryLength = 300;

// min(RMS × 5, 1) over `count` samples; none for an empty buffer. One pass, no allocation.
std::optional<float> levelOfSamples(const float* samples, size_t count);
// The same over the first channel of interleaved frames.
std::optional<float> levelOfFirstChannel(const float* interleaved, size_t frames, int channels);
// Appends and drops the oldest entries beyond `maxLength`.
void appendLevel(QList<float>& history, float level, qsizetype maxLength = kHistoryLength);

} // namespace audiolevels

} // namespace corvinta
