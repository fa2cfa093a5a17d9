#include "TimeLabel.h"

#include <cmath>
#include <limits>

namespace corvinta {

QString formatTimeLabel(double seconds)
{
    qint64 whole = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // 2^63 is exactly representable; anything at or beyond it is clamped.
        constexpr double limit = 9223372036854775808.0;
        if (seconds >= limit)
            whole = std::numeric_limits<qint64>::max();
        else
            whole = qint64(seconds); // truncates toward zero
    }
    const qint64 minutes = whole / 60;
    const qint64 rest = whole % 60;
    return QString::number(minutes) + u':' + QStringLiteral("%1").arg(rest, 2, 10, QChar(u'0'));
}

} // namespace corvinta
