/*
 * Reduces a buffer of float samples to one level and keeps a bounded history of levels, which the
 * caller owns; nothing is stored between calls.
 */
#include "AudioLevels.h"

#include <algorithm>
#include <cmath>

namespace corvinta {

namespace audiolevels {

std::optional<float> levelOfSamples(const float* samples, size_t count)
{
    if (!samples || count == 0)
        return std::nullopt;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // An RMS of 0.1 gives 0.5; from 0.2 upwards the level stays at 1.
    return std::min(float(std::sqrt(sum / double(count))) * 5.0f, 1.0f);
}

std::optional<float> levelOfFirstChannel(const float* interleaved, size_t frames, int channels)
{
    if (!interleaved || frames == 0 || channels <= 0)
        return std::nullopt;
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) {
        // With two channels this reads indices 0, 2, 4 and so on.
        const double s = interleaved[i * size_t(channels)];
        sum += s * s;
    }
    return std::min(float(std::sqrt(sum / double(frames))) * 5.0f, 1.0f);
}

void appendLevel(QList<float>& history, float level, qsizetype maxLength)
{
    history.append(level);
    if (history.size() > maxLength)
        history.remove(0, history.size() - maxLength);
}

} // namespace audiolevels

} // namespace corvinta
