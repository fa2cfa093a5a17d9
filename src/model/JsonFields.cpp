/*
 * Converts record fields between JSON values and Qt types, with strict text forms for date-times
 * and file URLs. On reading, a getter takes its value through required() or present(), checks its
 * shape and either returns it or records a failure with a neutral result. On writing, a value is
 * inserted only while no failure is recorded. The reader and the writer each keep one error text,
 * and its being empty is what ok() means, so callers must check ok() before they trust the values.
 */
#include "JsonFields.h"

#include "RecordIds.h"

#include <QDir>
#include <cmath>
#include <limits>

namespace corvinta {

namespace JsonFields {

namespace {

// ASCII digits only. QChar::isDigit() also accepts the digits of other scripts, for which
// subtracting u'0' would give a wrong value.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number made of `count` digits at `at`, or -1.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    // Text that is too short gives -1 like a non-digit does, so callers can ask for positions past
    // the end without checking the length first.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

QString quoted(QStringView key)
{
    return u'"' + key.toString() + u'"';
}

} // namespace

// The date and time sit at fixed positions; the fraction and the zone are then read by moving
// `at`. The minimum of 20 is 19 characters for the date and time plus one for the zone, which
// keeps the fixed indexes and the first look at text[19] in bounds.
std::optional<QDateTime> parseDateTime(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss[.fraction](Z|+HH:MM|-HH:MM)
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u't') ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;

    qsizetype at = 19;
    int milliseconds = 0;
    if (text[at] == u'.') {
        ++at;
        const qsizetype fractionStart = at;
        // The weight falls 100, 10, 1 and then 0, so digits after the third are consumed but add
        // nothing: ".5" gives 500 and ".1239" gives 123. Extra digits are cut off, not rounded.
        int scale = 100;
        while (at < text.size() && isDigit(text[at])) {
            milliseconds += (text[at].unicode() - u'0') * scale;
            scale /= 10;
            ++at;
        }
        // A point must be followed by at least one digit.
        if (at == fractionStart)
            return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at < text.size() && (text[at] == u'Z' || text[at] == u'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        // Minutes start at at + 4, past the sign, two hour digits and the colon. The order of the
        // tests below matters: the length is checked before text[at + 3] is read.
        const int offsetHours = digits(text, at + 1, 2);
        const int offsetMinutes = digits(text, at + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || text.size() < at + 6 || text[at + 3] != u':' ||
            offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // "+02:30" gives 9000 and "-02:30" gives -9000.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == u'-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the zone, so trailing text or a space makes the whole value unreadable.
    if (at != text.size())
        return std::nullopt;

    // digits() proves only that these are numbers; month 13, 30 February or hour 24 is rejected
    // here.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The offset is resolved here, so "2024-05-01T09:30:00+02:30" comes back as 07:00:00 UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

std::optional<QString> formatDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return std::nullopt;
    // Whole seconds, rounded down (also before 1970).
    const qint64 ms = value.toMSecsSinceEpoch();
    // Integer division rounds towards zero, so negative values are negated and rounded up first.
    // For -1 ms this gives -((1 + 999) / 1000) = -1, which is 23:59:59 on the last day of 1969;
    // plain division would give 0. Exactly -1000 ms stays at -1.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    const QDate date = utc.date();
    const QTime time = utc.time();
    // The year must fit four digits, because parseDateTime() expects the month and everything
    // after it at fixed positions.
    if (date.year() < 0 || date.year() > 9999)
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

std::optional<QUrl> parseFileUrl(const QString& text)
{
    // Tolerant parsing lets QUrl repair small encoding mistakes such as a bare space; the scheme
    // and the absolute path are still checked.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile()))
        return std::nullopt;
    return url;
}

std::optional<QString> formatFileUrl(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile()))
        return std::nullopt;
    // Full encoding keeps the text plain ASCII, with a space written as %20, and parseFileUrl()
    // can read it back.
    return url.toString(QUrl::FullyEncoded);
}

// Reader

void Reader::fail(QStringView key, QStringView what)
{
    // Only the first failure is stored, so later ones cannot hide the cause. A text reads like:
    // key "label" is missing.
    if (ok())
        m_error = QStringLiteral("key ") + quoted(key) + u' ' + what.toString();
}

// Puts the position in front of the element's own error, so nested records build up a path such as
// speakers[2]: key "id" is missing. The index counts from 0.
void Reader::failElement(QStringView key, qsizetype index, const QString& what)
{
    if (ok())
        m_error = key.toString() + u'[' + QString::number(index) + QStringLiteral("]: ") + what;
}

// Undefined is returned only when the reader has failed, now or earlier. Getters rely on this:
// they return their neutral value on undefined without reporting anything themselves.
QJsonValue Reader::required(QStringView key)
{
    if (!ok())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        fail(key, u"is missing");
    else if (value.isNull())
        fail(key, u"is null");
    else
        return value;
    return QJsonValue(QJsonValue::Undefined);
}

// Unlike in required(), undefined is no failure here. After an earlier failure it is also
// returned, so an optional field then reads as absent even if the key is there.
QJsonValue Reader::present(QStringView key)
{
    if (!ok())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = m_object.value(key);
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

// A failed read gives a null QUuid.
QUuid Reader::uuid(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isUndefined())
        return {};
    if (value.isString()) {
        if (const auto id = parseUuidText(value.toString()))
            return *id;
    }
    fail(key, u"is not a UUID");
    return {};
}

QString Reader::string(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isString())
        return value.toString();
    if (!value.isUndefined())
        fail(key, u"is not a string");
    return {};
}

double Reader::number(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return number;
        // Reported separately from a wrong type, as the value is a number but an unusable one.
        fail(key, u"is not a finite number");
        return 0.0;
    }
    if (!value.isUndefined())
        fail(key, u"is not a number");
    return 0.0;
}

int Reader::integer(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isUndefined())
        return 0;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // JSON has one number type, so 3.0 passes as 3 while 3.5 fails. The range is tested before
        // the cast because converting an out-of-range double to int is undefined behaviour;
        // 2147483648 is refused.
        if (std::isfinite(number) && number == std::trunc(number) &&
            number >= double(std::numeric_limits<int>::min()) &&
            number <= double(std::numeric_limits<int>::max()))
            return int(number);
    }
    fail(key, u"is not an integer");
    return 0;
}

bool Reader::boolean(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isBool())
        return value.toBool();
    if (!value.isUndefined())
        fail(key, u"is not a boolean");
    return false;
}

// The result is in UTC whatever offset the text had; on failure it is an invalid QDateTime.
QDateTime Reader::dateTime(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isUndefined())
        return {};
    if (value.isString()) {
        if (auto date = parseDateTime(value.toString()))
            return *date;
    }
    fail(key, u"is not an ISO-8601 date-time");
    return {};
}

QUrl Reader::fileUrl(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isUndefined())
        return {};
    if (value.isString()) {
        if (auto url = parseFileUrl(value.toString()))
            return *url;
    }
    fail(key, u"is not an absolute file URL");
    return {};
}

QStringList Reader::stringList(QStringView key)
{
    const QJsonValue value = required(key);
    if (value.isUndefined())
        return {};
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QStringList list;
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (!element.isString()) {
                // One bad element discards the strings gathered so far, so a caller never receives
                // a shortened list. An empty array is valid and gives an empty list.
                fail(key, u"holds a value that is not a string");
                return {};
            }
            list.append(element.toString());
        }
        return list;
    }
    fail(key, u"is not an array of strings");
    return {};
}

// nullopt stands for both an absent key and a failure; only ok() tells them apart.
std::optional<QUuid> Reader::optionalUuid(QStringView key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isString()) {
        if (auto id = parseUuidText(value.toString()))
            return id;
    }
    fail(key, u"is not a UUID");
    return std::nullopt;
}

std::optional<QString> Reader::optionalString(QStringView key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    fail(key, u"is not a string");
    return std::nullopt;
}

std::optional<bool> Reader::optionalBoolean(QStringView key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isBool())
        return value.toBool();
    fail(key, u"is not a boolean");
    return std::nullopt;
}

std::optional<QUrl> Reader::optionalFileUrl(QStringView key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isString()) {
        if (auto url = parseFileUrl(value.toString()))
            return url;
    }
    fail(key, u"is not an absolute file URL");
    return std::nullopt;
}

// Writer

void Writer::fail(QStringView key, QStringView what)
{
    if (ok())
        m_error = QStringLiteral("key ") + quoted(key) + u' ' + what.toString();
}

void Writer::failElement(QStringView key, qsizetype index, const QString& what)
{
    if (ok())
        m_error = key.toString() + u'[' + QString::number(index) + QStringLiteral("]: ") + what;
}

void Writer::uuid(QStringView key, const QUuid& value)
{
    if (ok())
        m_object.insert(key, uuidText(value));
}

// Inserting under a key already present replaces its value, so the last write wins.
void Writer::string(QStringView key, const QString& value)
{
    if (ok())
        m_object.insert(key, value);
}

void Writer::number(QStringView key, double value)
{
    if (!ok())
        return;
    // JSON has no form for NaN or infinity, so such a value fails the whole record.
    if (!std::isfinite(value))
        fail(key, u"is not a finite number");
    else
        m_object.insert(key, value);
}

void Writer::integer(QStringView key, qint64 value)
{
    if (ok())
        m_object.insert(key, value);
}

void Writer::boolean(QStringView key, bool value)
{
    if (ok())
        m_object.insert(key, value);
}

void Writer::dateTime(QStringView key, const QDateTime& value)
{
    if (!ok())
        return;
    // The fraction of a second is dropped by formatDateTime(), so a value read back can be up to
    // 999 ms earlier than the one written.
    if (auto text = formatDateTime(value))
        m_object.insert(key, *text);
    else
        fail(key, u"is not a date-time between the years 0 and 9999");
}

void Writer::fileUrl(QStringView key, const QUrl& value)
{
    if (!ok())
        return;
    // A remote or relative URL stops the writing here, matching what Reader::fileUrl() accepts.
    if (auto text = formatFileUrl(value))
        m_object.insert(key, *text);
    else
        fail(key, u"is not an absolute file URL");
}

void Writer::stringList(QStringView key, const QStringList& value)
{
    // An empty list is written as an empty array, not left out, because Reader::stringList() fails
    // on a missing key.
    if (ok())
        m_object.insert(key, QJsonArray::fromStringList(value));
}

} // namespace JsonFields

} // namespace corvinta
