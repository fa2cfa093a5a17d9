#pragma once
// The figures and rules of the meeting storage section: audio sizes, the list orders, the
// totals, the snippets of the delete preview, the confirmation titles and which meetings a
// confirmed deletion removes.
//
//   QList<StorageEntry> rows = MeetingStorage::sorted(meetings, StorageSortOrder::Largest);
//   QString total = MeetingStorage::totalDurationText(meetings);   // "2h 3m"
//
// Sorting reads every audio file's size once, before sorting, and sorts on those figures: a
// file that grows while the list is sorted cannot make the order inconsistent.
//
// Plain functions over copies; the sizes are read from the file system on the calling thread.
#include "Meeting.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvinta {

namespace StorageSortOrders {
Q_NAMESPACE
// The menu order.
enum class StorageSortOrder { Newest, Oldest, Longest, Largest };
Q_ENUM_NS(StorageSortOrder)
} // namespace StorageSortOrders
using StorageSortOrders::StorageSortOrder;

// One meeting with its audio size as read for this listing.
struct StorageEntry
{
    Meeting meeting;
    qint64 audioSize = 0;
};

namespace MeetingStorage {

// The menu text: "Newest", "Oldest", "Longest", "Largest File".
QString sortOrderText(StorageSortOrder order);
std::optional<StorageSortOrder> sortOrderFromText(QStringView text);
inline constexpr StorageSortOrder allSortOrders[] = {StorageSortOrder::Newest, StorageSortOrder::Oldest,
                                                     StorageSortOrder::Longest, StorageSortOrder::Largest};

// Bytes of the meeting's audio file; 0 without one, or when it cannot be read.
qint64 audioSize(const Meeting& meeting);

// Every meeting with its audio size (each read once), in list order.
QList<StorageEntry> entries(const QList<Meeting>& meetings);
// The entries in the given order; a stable sort, so equal keys keep their list order.
QList<StorageEntry> sorted(QList<StorageEntry> entries, StorageSortOrder order);
inline QList<StorageEntry> sorted(const QList<Meeting>& meetings, StorageSortOrder order)
{
    return sorted(entries(meetings), order);
}

// The summed duration: "59m" under an hour, otherwise "25h 0m".
QString totalDurationText(const QList<Meeting>& meetings);
QString totalDurationText(double seconds);
qint64 totalAudioBytes(const QList<StorageEntry>& entries);
// A file-style byte count in the user's locale ("0 bytes", "1 byte", "12.3 MB").
QString byteCountText(qint64 bytes);

// The delete preview: the summary's text lines (no headings, no blank lines) joined, cut to
// 300 characters plus "…"; none without such text.
std::optional<QString> summarySnippet(const Meeting& meeting);
// Only without a summary: the first four segments' text joined, cut to 250 characters plus "…".
std::optional<QString> transcriptSnippet(const Meeting& meeting);
// `text` cut to `limit` user-perceived characters followed by "…" when it is longer.
QString truncated(const QString& text, int limit);

// "Delete 1 meeting?", "Delete 2 meetings?".
QString deleteSelectedTitle(qsizetype count);
// "Delete all 1 meetings?": always plural.
QString deleteAllTitle(qsizetype count);

// The meetings a confirmed deletion removes: for each id, in the order given, the first
// meeting of `current` with that id; ids without a meeting are skipped. The delete-all dialog
// passes the ids of the meetings it counted, so a meeting that arrived while it was open stays.
QList<Meeting> meetingsToDelete(const QList<QUuid>& ids, const QList<Meeting>& current);

} // namespace MeetingStorage

} // namespace corvinta
