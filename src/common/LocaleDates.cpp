/*
 * Converts a moment to the requested zone with Qt, then has ICU print that clock reading as though
 * it were UTC. A formatter is built on a thread's first request for a locale and skeleton and
 * found in a thread-local map afterwards. A failed build is stored as null, so it is not retried
 * on that thread and Qt's short format is used instead.
 */
#include "LocaleDates.h"

#include <map>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace corvinta {

namespace {

icu::UnicodeString toIcu(QStringView text)
{
    // The length is passed because a view need not be null-terminated.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The locale's pattern for the skeleton, formatting in UTC: the caller hands in wall-clock
// time as if it were UTC, so Qt's time zones (not ICU's) decide what the clock read.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QLocale& locale, QStringView skeleton)
{
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return nullptr;
    // The formatter takes ownership of the zone.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    return formatter;
}

} // namespace

QString localeDateText(const QDateTime& moment, QStringView skeleton, const QLocale& locale,
                       const QTimeZone& zone)
{
    if (!moment.isValid())
        return {};
    const QDateTime local = moment.toTimeZone(zone);
    thread_local std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    const QString key = locale.name() + u'|' + skeleton.toString();
    auto found = formatters.find(key);
    if (found == formatters.end())
        found = formatters.emplace(key, makeFormatter(locale, skeleton)).first;
    if (!found->second)
        return locale.toString(local, QLocale::ShortFormat);
    // Relabels the local reading as UTC without shifting it: 14:05 UTC in a UTC+1 zone is 15:05
    // local, and 15:05 UTC makes the formatter print 15:05.
    const QDateTime wallClock(local.date(), local.time(), Qt::UTC);
    icu::UnicodeString text;
    found->second->format(UDate(wallClock.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

} // namespace corvinta
