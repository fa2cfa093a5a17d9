/*
 * Prepares saved meetings for a storage list: measures their audio files, sorts them, formats
 * totals and snippets, and picks the meetings to delete. entries() asks the file system for each
 * size and keeps it beside the meeting; sorted() and totalAudioBytes() work from those stored
 * sizes, so a file changed afterwards shows only once entries() is called again. The functions
 * share no mutable state.
 */
#include "MeetingStorage.h"

#include "TextUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace corvinta {

namespace MeetingStorage {

QString sortOrderText(StorageSortOrder order)
{
    switch (order) {
    case StorageSortOrder::Newest:
        return QStringLiteral("Newest");
    case StorageSortOrder::Oldest:
        return QStringLiteral("Oldest");
    case StorageSortOrder::Longest:
        return QStringLiteral("Longest");
    case StorageSortOrder::Largest:
        return QStringLiteral("Largest File");
    }
    return {};
}

// Inverts sortOrderText() by trying each order, so the texts must stay distinct. The match is
// exact: "newest" gives none.
std::optional<StorageSortOrder> sortOrderFromText(QStringView text)
{
    for (StorageSortOrder order : allSortOrders) {
        if (sortOrderText(order) == text)
            return order;
    }
    return std::nullopt;
}

qint64 audioSize(const Meeting& meeting)
{
    if (!meeting.audioFileURL)
        return 0;
    // toLocalFile() is empty for a URL that is not a local file, so such a URL counts 0 like a
    // missing file or a directory.
    const QFileInfo info(meeting.audioFileURL->toLocalFile());
    if (!info.exists() || !info.isFile())
        return 0;
    return info.size();
}

QList<StorageEntry> entries(const QList<Meeting>& meetings)
{
    QList<StorageEntry> result;
    result.reserve(meetings.size());
    for (const Meeting& meeting : meetings)
        result.append({meeting, audioSize(meeting)});
    return result;
}

QList<StorageEntry> sorted(QList<StorageEntry> entries, StorageSortOrder order)
{
    const auto before = [order](const StorageEntry& a, const StorageEntry& b) {
        switch (order) {
        case StorageSortOrder::Newest:
            return a.meeting.date > b.meeting.date;
        case StorageSortOrder::Oldest:
            return a.meeting.date < b.meeting.date;
        case StorageSortOrder::Longest:
            return a.meeting.duration > b.meeting.duration;
        case StorageSortOrder::Largest:
            return a.audioSize > b.audioSize;
        }
        return false;
    };
    // Stable, so meetings with equal keys keep the order they came in. The comparisons must stay
    // strict: returning true for equal elements would break the sort's precondition.
    std::stable_sort(entries.begin(), entries.end(), before);
    return entries;
}

QString totalDurationText(double seconds)
{
    // NaN and infinity become 0 because converting them to an integer is undefined. Seconds are
    // cut, not rounded: 3725 leaves 125 after the hour, 125 / 60 = 2, so "1h 2m"; 59 gives "0m".
    const qint64 s = std::isfinite(seconds) ? qint64(std::trunc(seconds)) : 0;
    const qint64 minutes = (s % 3600) / 60;
    if (s < 3600)
        return QString::number(minutes) + u'm';
    return QString::number(s / 3600) + QStringLiteral("h ") + QString::number(minutes) + u'm';
}

// Sums before formatting: two 40-second meetings make 80 seconds, "1m", though each alone reads
// "0m".
QString totalDurationText(const QList<Meeting>& meetings)
{
    double sum = 0;
    for (const Meeting& meeting : meetings)
        sum += meeting.duration;
    return totalDurationText(sum);
}

qint64 totalAudioBytes(const QList<StorageEntry>& entries)
{
    qint64 sum = 0;
    for (const StorageEntry& entry : entries)
        sum += entry.audioSize;
    return sum;
}

QString byteCountText(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return locale.toString(bytes) + QStringLiteral(" bytes");
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    // Units are powers of 1000: 2340000 bytes are 2340 KB, then 2.34 MB, shown with one decimal as
    // 2.3. 999600 bytes are 999.6 KB, which would round to 1000, so they move up and show as 1.0
    // MB. TB is the last unit, whatever the figure.
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Move up a unit where the rounded figure would read 1000.
    while (unit < 3 && value >= (unit == 0 ? 999.5 : 999.95)) {
        value /= 1000.0;
        ++unit;
    }
    // Whole kilobytes, one decimal above.
    const QString number =
        unit == 0 ? locale.toString(qint64(std::llround(value))) : locale.toString(value, 'f', 1);
    return number + u' ' + QLatin1String(units[unit]);
}

QString truncated(const QString& text, int limit)
{
    // The ellipsis comes on top of the limit; a text that fits is returned unchanged.
    const QString head = corvinta::text::graphemePrefix(text, limit);
    return head.size() < text.size() ? head + u'…' : text;
}

std::optional<QString> summarySnippet(const Meeting& meeting)
{
    if (!meeting.summary || meeting.summary->isEmpty())
        return std::nullopt;
    QStringList kept;
    for (const QString& line : meeting.summary->split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
        // all_of() is true for an empty range, so empty lines are dropped here too.
        if (std::all_of(line.cbegin(), line.cend(), isBlank))
            continue;
        kept << line;
    }
    const QString joined = kept.join(u' ').trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return truncated(joined, 300);
}

std::optional<QString> transcriptSnippet(const Meeting& meeting)
{
    // The opposite of the test summarySnippet() begins with, so a meeting never gets both
    // snippets.
    if (meeting.summary && !meeting.summary->isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const TranscriptSegment& segment : meeting.transcriptSegments.mid(0, 4))
        texts << segment.text;
    const QString joined = texts.join(u' ').trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return truncated(joined, 250);
}

QString deleteSelectedTitle(qsizetype count)
{
    return QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" meeting") +
           (count == 1 ? QString() : QStringLiteral("s")) + u'?';
}

QString deleteAllTitle(qsizetype count)
{
    return QStringLiteral("Delete all ") + QString::number(count) + QStringLiteral(" meetings?");
}

// The result follows the order of the ids. An id no longer in the current list is skipped, so an
// outdated selection yields only meetings still present; an id listed twice gives its meeting
// twice.
QList<Meeting> meetingsToDelete(const QList<QUuid>& ids, const QList<Meeting>& current)
{
    QList<Meeting> result;
    for (const QUuid& id : ids) {
        const auto it =
            std::find_if(current.cbegin(), current.cend(), [&id](const Meeting& m) { return m.id == id; });
        if (it != current.cend())
            result.append(*it);
    }
    return result;
}

} // namespace MeetingStorage

} // namespace corvinta
