/*
 * Holds search hits in a list and serves them to views by role, deriving the date text, percentage
 * and band from the stored hit at each read. The rows change in two ways: a full reset with new
 * hits, or the removal of single rows. Both compare the count before and after, so countChanged
 * comes at most once per call and not at all when the number stays the same.
 */
#include "SearchResultsModel.h"

#include "LocaleDates.h"
#include "SearchRelevance.h"

namespace corvinta {

SearchResultsModel::SearchResultsModel(QLocale locale, QObject* parent)
    : QAbstractListModel(parent), m_locale(std::move(locale))
{
}

void SearchResultsModel::setResults(QList<RAGService::SearchResult> results)
{
    const int before = count();
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void SearchResultsModel::keepMeetings(const QSet<QUuid>& meetings)
{
    const int before = count();
    // Runs from the last row to the first, so a removal does not shift the rows still to be
    // checked: taking out row 2 leaves rows 0 and 1 where they were.
    for (int row = count() - 1; row >= 0; --row) {
        if (meetings.contains(m_results[row].meeting.id))
            continue;
        beginRemoveRows({}, row, row);
        m_results.removeAt(row);
        endRemoveRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent would be one of the rows, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    // An index that is invalid, out of range or from another model gives an empty value instead of
    // a read past the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RAGService::SearchResult& hit = m_results[index.row()];
    switch (role) {
    case ResultIdRole:
        return hit.id.toString(QUuid::WithoutBraces);
    case MeetingIdRole:
        return hit.meeting.id.toString(QUuid::WithoutBraces);
    case TitleRole:
        return hit.meeting.title;
    case DateTextRole:
        return dateText(hit.meeting.date, m_locale);
    case ExcerptRole:
        return hit.matchedExcerpt;
    case ScoreRole:
        return hit.relevanceScore;
    case PercentageRole:
        return SearchRelevance::percentage(hit.relevanceScore);
    case BandRole:
        return int(SearchRelevance::band(hit.relevanceScore));
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{ResultIdRole, "resultId"},     {MeetingIdRole, "meetingId"},
            {TitleRole, "title"},           {DateTextRole, "dateText"},
            {ExcerptRole, "excerpt"},       {ScoreRole, "score"},
            {PercentageRole, "percentage"}, {BandRole, "band"}};
}

QString SearchResultsModel::dateText(const QDateTime& date, const QLocale& locale)
{
    return localeDateText(date, dateSkeleton::weekdayAbbreviatedMonthDayTime, locale);
}

} // namespace corvinta
