/*
 * Turns a score into a whole percentage first and picks the band from that integer, so 0.699
 * becomes 69 and stays orange.
 */
#include "SearchRelevance.h"

#include <algorithm>
#include <cmath>

namespace corvinta::SearchRelevance {

int percentage(double score)
{
    // Tested first because std::clamp lets NaN through and converting NaN to int is undefined.
    if (std::isnan(score))
        return 0;
    const double clamped = std::clamp(score, 0.0, 1.0);
    return int(clamped * 100.0);
}

Band band(double score)
{
    const int percent = percentage(score);
    if (percent >= 70)
        return Band::Green;
    if (percent < 40)
        return Band::Secondary;
    return Band::Orange;
}

} // namespace corvinta::SearchRelevance
