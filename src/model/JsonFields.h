#pragma once
// Shared reading and writing of record fields, used by the records' own fromJson/toJson.
// The first failure is kept and every later call is a no-op, so a record reads all its
// fields in a row and checks ok() once:
//
//   JsonFields::Reader in(object);
//   Speaker speaker(in.uuid(u"id"));
//   speaker.label = in.string(u"label");
//   if (!in.ok())
//       return RecordResult<Speaker>::failure(in.error());
#include "RecordResult.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace corvinta {

namespace JsonFields {

// Date-time text: "2024-05-01T09:30:00Z". Reads any internet date-time (RFC 3339: "Z" or an
// offset, an optional fraction of a second); writes UTC with whole seconds.
std::optional<QDateTime> parseDateTime(QStringView text);
std::optional<QString> formatDateTime(const QDateTime& value);

// A file location is the absolute "file" URL text of a local file.
std::optional<QUrl> parseFileUrl(const QString& text);
std::optional<QString> formatFileUrl(const QUrl& url);

class Reader
{
public:
    explicit Reader(const QJsonObject& object) : m_object(object) {}

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Required fields: a missing key, null or a value of the wrong shape fails.
    QUuid uuid(QStringView key);
    QString string(QStringView key);
    double number(QStringView key);
    int integer(QStringView key);
    bool boolean(QStringView key);
    QDateTime dateTime(QStringView key);
    QUrl fileUrl(QStringView key);
    QStringList stringList(QStringView key);

    // Optional fields: missing or null reads as absent; the wrong shape fails.
    std::optional<QUuid> optionalUuid(QStringView key);
    std::optional<QString> optionalString(QStringView key);
    std::optional<QUrl> optionalFileUrl(QStringView key);
    std::optional<bool> optionalBoolean(QStringView key);

    // A list of records: missing or null reads as empty; one bad element fails the list.
    template <typename Record> QList<Record> records(QStringView key)
    {
        QList<Record> result;
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return result;
        if (!value.isArray()) {
            fail(key, u"is not an array");
            return result;
        }
        const QJsonArray array = value.toArray();
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            if (!element.isObject()) {
                failElement(key, i, QStringLiteral("is not an object"));
                return {};
            }
            RecordResult<Record> record = Record::fromJson(element.toObject());
            if (!record) {
                failElement(key, i, record.error());
                return {};
            }
            result.append(std::move(record).value());
        }
        return result;
    }

private:
    // The value of a key that must be there; undefined (and the reader failed) otherwise.
    QJsonValue required(QStringView key);
    // The value of a key that may be missing; undefined when missing or null.
    QJsonValue present(QStringView key);
    void fail(QStringView key, QStringView what);
    void failElement(QStringView key, qsizetype index, const QString& what);

    const QJsonObject& m_object;
    QString m_error;
};

class Writer
{
public:
    bool ok() const { return m_error.isEmpty(); }

    void uuid(QStringView key, const QUuid& value);
    void string(QStringView key, const QString& value);
    void number(QStringView key, double value); // fails on a value that is not finite
    void integer(QStringView key, qint64 value);
    void boolean(QStringView key, bool value);
    void dateTime(QStringView key, const QDateTime& value); // fails on an invalid date-time
    void fileUrl(QStringView key, const QUrl& value);       // fails unless a local file URL
    void stringList(QStringView key, const QStringList& value);

    template <typename Record> void records(QStringView key, const QList<Record>& list)
    {
        if (!ok())
            return;
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i) {
            RecordResult<QJsonObject> object = list.at(i).toJson();
            if (!object) {
                failElement(key, i, object.error());
                return;
            }
            array.append(std::move(object).value());
        }
        m_object.insert(key, array);
    }

    RecordResult<QJsonObject> result() const
    {
        if (!ok())
            return RecordResult<QJsonObject>::failure(m_error);
        return m_object;
    }

private:
    void fail(QStringView key, QStringView what);
    void failElement(QStringView key, qsizetype index, const QString& what);

    QJsonObject m_object;
    QString m_error;
};

} // namespace JsonFields

} // namespace corvinta
