/*
 * Converts quick notes to and from JSON, hashes them, and words their time relative to today.
 * formattedTime picks a form by calendar day, format renders it, and formatter supplies the ICU
 * object from a per-thread cache that owns it. When ICU fails at either stage, format falls back
 * to Qt's own locale formats, so the caller still gets a text.
 */
#include "QuickNote.h"

#include "JsonFields.h"
#include "RecordIds.h"

#include <QTimeZone>
#include <map>
#include <memory>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

namespace corvinta {

namespace {

// ICU formatters, made once per locale, time zone and style on each thread (they are not
// shareable between threads and costly to open).
struct DateFormatCloser
{
    void operator()(UDateFormat* format) const { udat_close(format); }
};
using DateFormatHandle = std::unique_ptr<UDateFormat, DateFormatCloser>;

enum class Style { shortTime, monthDayTime };

// Returns a formatter the cache keeps owning, so callers must not close it or hand it to another
// thread. Null means ICU failed; that is not cached, so the next call tries again.
UDateFormat* formatter(const QLocale& locale, Style style)
{
    thread_local std::map<QString, DateFormatHandle> cache;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // The zone is part of the key because a formatter is bound to the zone it was opened with:
    // after a change of system zone, "en_US|Europe/Berlin|0" no longer matches and a new one is
    // opened.
    const QString key = locale.name() + u'|' + QString::fromUtf8(zone) + u'|' + QString::number(int(style));
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();

    const QByteArray localeId = locale.name().toUtf8();
    const QString zoneText = QString::fromUtf8(zone);
    const auto* zoneId = reinterpret_cast<const UChar*>(zoneText.utf16());
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = nullptr;
    if (style == Style::shortTime) {
        format = udat_open(UDAT_SHORT, UDAT_NONE, localeId.constData(), zoneId, int32_t(zoneText.size()),
                           nullptr, 0, &status);
    } else {
        // The locale's own arrangement of abbreviated month, day, hour (12- or 24-hour as the
        // locale prefers) and minutes.
        UDateTimePatternGenerator* generator = udatpg_open(localeId.constData(), &status);
        UChar pattern[128];
        // The j asks ICU for the hour form the locale prefers; h or H would fix it to 12 or 24
        // hours.
        const QString skeleton = QStringLiteral("MMMdjmm");
        // ICU calls do nothing once status holds a failure, so a failed open passes through here,
        // and a pattern too long for the buffer is a failure as well.
        const int32_t length =
            udatpg_getBestPattern(generator, reinterpret_cast<const UChar*>(skeleton.utf16()),
                                  int32_t(skeleton.size()), pattern, int32_t(std::size(pattern)), &status);
        udatpg_close(generator);
        if (U_SUCCESS(status))
            format = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeId.constData(), zoneId,
                               int32_t(zoneText.size()), pattern, length, &status);
    }
    if (U_FAILURE(status)) {
        if (format)
            udat_close(format);
        return nullptr;
    }
    return cache.emplace(key, DateFormatHandle(format)).first->second.get();
}

QString format(const QDateTime& date, const QLocale& locale, Style style)
{
    UDateFormat* formatter_ = formatter(locale, style);
    if (!formatter_) // ICU could not serve this locale: fall back to Qt's own formats
        return style == Style::shortTime ? locale.toString(date.toLocalTime().time(), QLocale::ShortFormat)
                                         : locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(formatter_, UDate(date.toMSecsSinceEpoch()), buffer,
                                       int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status))
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace

QString QuickNote::idText() const
{
    return uuidText(id);
}

QString QuickNote::meetingIdText() const
{
    return meetingId ? uuidText(*meetingId) : QString();
}

QString QuickNote::formattedTime() const
{
    return formattedTime(QDateTime::currentDateTime(), QLocale());
}

QString QuickNote::formattedTime(const QDateTime& now, const QLocale& locale) const
{
    // Days are compared by local calendar date, not by elapsed hours: a note from 23:50 read at
    // 00:10 is already yesterday's, and one dated tomorrow falls through to the month form.
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return format(date, locale, Style::shortTime);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday ") + format(date, locale, Style::shortTime);
    return format(date, locale, Style::monthDayTime);
}

RecordResult<QuickNote> QuickNote::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    QuickNote note(in.uuid(u"id"));
    note.text = in.string(u"text");
    note.date = in.dateTime(u"date");
    note.meetingId = in.optionalUuid(u"meetingId");
    note.isPinned = in.boolean(u"isPinned");
    if (!in.ok())
        return RecordResult<QuickNote>::failure(in.error());
    return note;
}

RecordResult<QJsonObject> QuickNote::toJson() const
{
    JsonFields::Writer out;
    out.uuid(u"id", id);
    out.string(u"text", text);
    out.dateTime(u"date", date);
    // No key is written for an unlinked note, which optionalUuid reads back as absent.
    if (meetingId)
        out.uuid(u"meetingId", *meetingId);
    out.boolean(u"isPinned", isPinned);
    return out.result();
}

// Uses the same five fields as the defaulted operator==. Equal notes must hash alike, so nothing
// that equality ignores may be added here.
size_t qHash(const QuickNote& note, size_t seed) noexcept
{
    // An absent meeting id hashes apart from every present one.
    return qHashMulti(seed, note.id, note.text, note.date, note.meetingId.has_value(),
                      note.meetingId.value_or(QUuid()), note.isPinned);
}

} // namespace corvinta
