/*
 * Shows a filtered view of the transcript without copying segments: m_segments holds them all, and
 * m_shown holds one position in that list for each row. data() goes from the row to the position
 * to the segment. setSegments() replaces both lists in a model reset, while setQuery() leaves the
 * segments alone and lets showPositions() edit m_shown in place. The positions are valid only for
 * the list they were computed from.
 */
#include "TranscriptRowsModel.h"

#include <QSet>

namespace corvinta {

TranscriptRowsModel::TranscriptRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int TranscriptRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TranscriptRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TranscriptSegment& segment = m_segments[m_shown[index.row()]];
    switch (role) {
    case Qt::DisplayRole:
    case SegmentTextRole:
        return segment.text;
    case SegmentIdRole:
        return segment.idText();
    case StartTimeRole:
        return segment.startTime;
    case EndTimeRole:
        return segment.endTime;
    case TimeTextRole:
        return segment.formattedTimeRange();
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptRowsModel::roleNames() const
{
    // The base class's names, such as "display", are not included, so delegates get the text as
    // segmentText.
    return {{SegmentIdRole, "segmentId"},
            {SegmentTextRole, "segmentText"},
            {StartTimeRole, "startTime"},
            {EndTimeRole, "endTime"},
            {TimeTextRole, "timeText"}};
}

namespace {
// Upper case first, so that letters with a longer capital ("ß" → "SS") meet their spelled-out
// form once both are lowered again.
QString caseless(const QString& text, const QLocale& locale)
{
    return locale.toLower(locale.toUpper(text));
}
} // namespace

QList<int> TranscriptRowsModel::matchingPositions(const QList<TranscriptSegment>& segments,
                                                  const QString& query, const QLocale& locale)
{
    QList<int> positions;
    positions.reserve(segments.size());
    const QString wanted = caseless(query, locale);
    for (int i = 0; i < segments.size(); ++i) {
        // An empty query takes every position without folding the case of each text.
        if (query.isEmpty() || caseless(segments[i].text, locale).contains(wanted))
            positions.append(i);
    }
    return positions;
}

bool TranscriptRowsModel::sameSegments(const QList<TranscriptSegment>& a, const QList<TranscriptSegment>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].text != b[i].text || a[i].startTime != b[i].startTime ||
            a[i].endTime != b[i].endTime)
            return false;
    }
    return true;
}

bool TranscriptRowsModel::setSegments(const QList<TranscriptSegment>& segments)
{
    if (sameSegments(m_segments, segments))
        return false;
    const int before = count();
    beginResetModel();
    m_segments = segments;
    // Recomputed inside the reset, since old positions could point past the end of a shorter list.
    m_shown = matchingPositions(m_segments, m_query);
    endResetModel();
    // Three segments replaced by three others reset the rows but do not emit countChanged.
    if (count() != before)
        Q_EMIT countChanged();
    return true;
}

void TranscriptRowsModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    showPositions(matchingPositions(m_segments, m_query));
}

// Both lists must be ascending positions in the same m_segments. Going from 0 1 2 3 5 to 0 3 4 5
// removes rows 1 to 2, which leaves 0 3 5, and then inserts position 4 as row 2.
void TranscriptRowsModel::showPositions(const QList<int>& next)
{
    const int before = count();
    const QSet<int> kept(next.cbegin(), next.cend());
    // Removals first, from the end, one run of neighbouring rows at a time.
    for (int row = int(m_shown.size()) - 1; row >= 0;) {
        if (kept.contains(m_shown[row])) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept.contains(m_shown[first - 1]))
            --first;
        beginRemoveRows({}, first, row);
        m_shown.remove(first, row - first + 1);
        endRemoveRows();
        // Working from the end keeps the numbers of the rows still to be checked unchanged.
        row = first - 1;
    }
    // What is left is in `next`, in order: insert the rest where it belongs.
    int row = 0;
    for (int i = 0; i < next.size();) {
        if (row < m_shown.size() && m_shown[row] == next[i]) {
            ++row;
            ++i;
            continue;
        }
        int end = i;
        // The run ends at the next position that is already shown; when no shown row is left, all
        // the rest goes in as one run.
        while (end < next.size() && (row >= m_shown.size() || next[end] != m_shown[row]))
            ++end;
        // The last row is inclusive, hence the minus one.
        beginInsertRows({}, row, row + (end - i) - 1);
        // Makes room for the whole run in one shift. The zeros are overwritten before
        // endInsertRows() lets views read the rows.
        m_shown.insert(row, end - i, 0);
        for (int k = i; k < end; ++k)
            m_shown[row + (k - i)] = next[k];
        endInsertRows();
        row += end - i;
        i = end;
    }
    if (count() != before)
        Q_EMIT countChanged();
}

QList<TranscriptSegment> TranscriptRowsModel::shownSegments() const
{
    QList<TranscriptSegment> result;
    result.reserve(m_shown.size());
    for (int position : m_shown)
        result.append(m_segments[position]);
    return result;
}

} // namespace corvinta
