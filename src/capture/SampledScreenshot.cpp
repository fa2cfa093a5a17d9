/*
 * Formats a screenshot's time as minutes and seconds: 125.9 gives 2:05.
 */
#include "SampledScreenshot.h"

QString SampledScreenshot::formattedTimestamp() const
{
    const auto whole = static_cast<long long>(timestamp);
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}
