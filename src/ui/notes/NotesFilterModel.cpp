/*
 * Narrows a note list to the rows whose lower-cased text contains the lower-cased search text. A
 * new source model leads to findTextRole(), which finds the role that filterAcceptsRow() then
 * reads from each row. countChanged is emitted wherever the number of rows may have changed, even
 * if it turns out equal.
 */
#include "NotesFilterModel.h"

namespace corvinta {

NotesFilterModel::NotesFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this, &NotesFilterModel::findTextRole);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &NotesFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &NotesFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &NotesFilterModel::countChanged);
}

void NotesFilterModel::findTextRole()
{
    // Role numbers belong to each model, so the name is looked up again for every source; -1 means
    // it has no such role.
    m_textRole = sourceModel() ? sourceModel()->roleNames().key("text", -1) : -1;
    invalidateFilter();
    Q_EMIT countChanged();
}

void NotesFilterModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Folded once here instead of again for every row.
    m_foldedSearchText = m_locale.toLower(text);
    invalidateFilter();
    Q_EMIT searchTextChanged();
    Q_EMIT countChanged();
}

bool NotesFilterModel::matches(const QString& noteText, const QString& searchText, const QLocale& locale)
{
    return searchText.isEmpty() || locale.toLower(noteText).contains(locale.toLower(searchText));
}

QString NotesFilterModel::countText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" note") : QStringLiteral(" notes"));
}

bool NotesFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_searchText.isEmpty())
        return true;
    // A source without a "text" role shows nothing during a search, but everything while the
    // search is empty.
    if (m_textRole < 0)
        return false;
    const QString text = sourceModel()->index(sourceRow, 0, sourceParent).data(m_textRole).toString();
    return m_locale.toLower(text).contains(m_foldedSearchText);
}

} // namespace corvinta
