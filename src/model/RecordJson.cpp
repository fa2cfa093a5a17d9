/*
 * Moves records between files and memory: bytes are parsed to a JSON document, its top-level shape
 * is checked, and the record type's own fromJson does the rest; encoding runs the other way
 * through toJson. Failures travel up as texts, with context such as an array index added on the
 * way. readMeetingFiles spreads readMeetingFile over the global thread pool, and
 * writeFileAtomically stores bytes without looking at them.
 */
#include "RecordJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace corvinta {

namespace RecordJson {

namespace {

RecordResult<QJsonDocument> parse(const QByteArray& json)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return RecordResult<QJsonDocument>::failure(QStringLiteral("not valid JSON: ") + error.errorString() +
                                                    QStringLiteral(" at offset ") +
                                                    QString::number(error.offset));
    return document;
}

// The first bad element fails the whole array, so a caller cannot take a shortened list for the
// complete one.
template <typename Record> RecordResult<QList<Record>> decodeArray(const QByteArray& json)
{
    RecordResult<QJsonDocument> document = parse(json);
    if (!document)
        return RecordResult<QList<Record>>::failure(document.error());
    if (!document->isArray())
        return RecordResult<QList<Record>>::failure(QStringLiteral("the top-level value is not an array"));
    const QJsonArray array = document->array();
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // A non-object element becomes a failed record so that it gets the same index prefix as a
        // decoding error: "[2]: is not an object" for the third element.
        RecordResult<Record> record = element.isObject()
                                          ? Record::fromJson(element.toObject())
                                          : RecordResult<Record>::failure(QStringLiteral("is not an object"));
        if (!record)
            return RecordResult<QList<Record>>::failure(u'[' + QString::number(i) + QStringLiteral("]: ") +
                                                        record.error());
        // Moving the result first picks the overload that moves the record out instead of copying
        // it.
        records.append(std::move(record).value());
    }
    return records;
}

} // namespace

RecordResult<Meeting> decodeMeeting(const QByteArray& json)
{
    RecordResult<QJsonDocument> document = parse(json);
    if (!document)
        return RecordResult<Meeting>::failure(document.error());
    if (!document->isObject())
        return RecordResult<Meeting>::failure(QStringLiteral("the top-level value is not an object"));
    return Meeting::fromJson(document->object());
}

RecordResult<QByteArray> encodeMeeting(const Meeting& meeting, QJsonDocument::JsonFormat format)
{
    RecordResult<QJsonObject> object = meeting.toJson();
    if (!object)
        return RecordResult<QByteArray>::failure(object.error());
    return QJsonDocument(*object).toJson(format);
}

RecordResult<QList<Meeting>> decodeMeetingList(const QByteArray& json)
{
    return decodeArray<Meeting>(json);
}

RecordResult<QList<QuickNote>> decodeQuickNotes(const QByteArray& json)
{
    return decodeArray<QuickNote>(json);
}

RecordResult<QByteArray> encodeQuickNotes(const QList<QuickNote>& notes)
{
    QJsonArray array;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        RecordResult<QJsonObject> object = notes.at(i).toJson();
        // A note that cannot be stored fails the list; skipping it would drop it from the file
        // without notice.
        if (!object)
            return RecordResult<QByteArray>::failure(u'[' + QString::number(i) + QStringLiteral("]: ") +
                                                     object.error());
        array.append(*object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

RecordResult<Meeting> readMeetingFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return RecordResult<Meeting>::failure(QStringLiteral("cannot read the file: ") + file.errorString());
    if (file.size() > kMaxFileBytes)
        return RecordResult<Meeting>::failure(tooLargeText(file.size()));
    return decodeMeeting(file.readAll());
}

QString tooLargeText(qint64 bytes)
{
    return QStringLiteral(
               "the file holds %1 MB, more than the %2 MB a file of Corvinta's can hold; it is left as it is")
        .arg(bytes / (1024 * 1024))
        .arg(kMaxFileBytes / (1024 * 1024));
}

QList<RecordResult<Meeting>> readMeetingFiles(const QStringList& paths)
{
    // One slot per path, optional because RecordResult<Meeting> has no public default constructor.
    // The vector is not resized afterwards, so threads can fill different slots without a lock.
    std::vector<std::optional<RecordResult<Meeting>>> slots(size_t(paths.size()));
    std::atomic<qsizetype> next = 0;
    auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            slots[size_t(i)].emplace(readMeetingFile(paths.at(i)));
    };
    // The calling thread works too, so this finishes even when the pool is busy.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The caller counts as one worker: 10 paths and 4 pool threads give 3 helpers. No paths give
    // -1, so the loop is skipped.
    const int helpers = int(std::min<qsizetype>(paths.size(), pool->maxThreadCount())) - 1;
    QSemaphore done;
    int started = 0;
    for (int h = 0; h < helpers; ++h) {
        // tryStart refuses rather than queues when no thread is free, so no helper is left waiting
        // behind other pool work.
        if (!pool->tryStart([&] {
                work();
                done.release();
            }))
            break;
        ++started;
    }
    work();
    // The helpers use this function's locals by reference, so it must not return before each has
    // released. Only those that started are awaited; waiting for all the planned ones could block
    // forever.
    done.acquire(started);

    QList<RecordResult<Meeting>> results;
    results.reserve(paths.size());
    // Each slot is filled by now, since every index was claimed and its worker has finished, so
    // the dereference holds.
    for (auto& slot : slots)
        results.append(std::move(*slot));
    return results;
}

RecordResult<void> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return RecordResult<void>::failure(QStringLiteral("cannot open the file for writing: ") +
                                           file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return RecordResult<void>::failure(QStringLiteral("cannot write the file: ") + error);
    }
    // commit flushes buffered bytes before it renames, so a write that seemed to succeed can still
    // fail here.
    if (!file.commit())
        return RecordResult<void>::failure(QStringLiteral("cannot replace the file: ") + file.errorString());
    return {};
}

} // namespace RecordJson

} // namespace corvinta
