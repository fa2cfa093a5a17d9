/*
 * Fills the cells of the selected date's month with the titles of its meetings. A reload sizes the
 * grid, sorts the meetings into cells in one pass and then gives the cells their dates. The
 * screen's signals are answered as cheaply as they allow: changed meetings reload, a new today
 * refreshes one role, and a new selected date reloads only if it lies in another month.
 */
#include "MonthGridModel.h"

#include "CalendarLayout.h"

namespace corvinta {

MonthGridModel::MonthGridModel(QObject* parent) : QAbstractListModel(parent) {}

void MonthGridModel::setScreen(CalendarScreenModel* screen)
{
    if (!m_screenLinks.rebind(m_screen, screen))
        return;
    if (screen) {
        m_screenLinks << connect(screen, &CalendarScreenModel::meetingsChanged, this, &MonthGridModel::reload)
                      << connect(screen, &CalendarScreenModel::todayChanged, this,
                                 [this] {
                                     // An empty grid has no last index to name, so nothing is
                                     // sent.
                                     if (!m_cells.isEmpty())
                                         Q_EMIT dataChanged(index(0), index(int(m_cells.size()) - 1),
                                                            {IsTodayRole});
                                 })
                      << connect(screen, &CalendarScreenModel::selectedDateChanged, this,
                                 &MonthGridModel::reloadIfMonthChanged);
    }
    Q_EMIT screenChanged();
    reload();
}

void MonthGridModel::reloadIfMonthChanged()
{
    const QDate selected = QDate::fromJulianDay(m_screen->selectedJulianDay());
    // Picking another day of the shown month leaves the cells alone. The year is compared as well,
    // since a step of a year lands on the same month number.
    if (selected.year() != m_grid.firstDay.year() || selected.month() != m_grid.firstDay.month())
        reload();
}

void MonthGridModel::reload()
{
    beginResetModel();
    m_cells.clear();
    m_grid = {};
    if (m_screen) {
        const UserCalendar& calendar = m_screen->calendar();
        m_grid = monthGrid(QDate::fromJulianDay(m_screen->selectedJulianDay()));
        // Cells must exist before the pass below, which writes to them by index.
        m_cells.resize(m_grid.cellCount());
        // One pass over the meetings: each lands in its day's cell, in list order.
        const QDate first = m_grid.firstDay;
        const QString& search = m_screen->searchText();
        for (const Meeting& meeting : m_screen->meetings()) {
            const QDate day = calendar.dayOf(meeting.date);
            if (day.year() != first.year() || day.month() != first.month())
                continue;
            if (!titleMatchesSearch(meeting.title, search))
                continue;
            // In a month that begins on a Tuesday there are 2 blanks, so the 1st is cell 2 and the
            // 15th is cell 16. The month check above keeps the index inside the grid.
            Cell& cell = m_cells[m_grid.leadingBlanks + day.day() - 1];
            // The first two matches become chips and later ones are just counted: of five
            // meetings, two are named and three add to moreCount. Meetings the search rejects are
            // not counted.
            if (cell.chipIds.size() < 2) {
                cell.chipIds.append(meeting.idText());
                cell.chipTitles.append(meeting.title);
            } else {
                ++cell.moreCount;
            }
        }
        for (int i = 0; i < m_cells.size(); ++i)
            m_cells[i].date = m_grid.cellDate(i).value_or(QDate());
    }
    endResetModel();
    Q_EMIT layoutChanged();
}

int MonthGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant MonthGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Cell& cell = m_cells[index.row()];
    switch (role) {
    case JulianDayRole:
        return cell.date.isValid() ? int(cell.date.toJulianDay()) : 0;
    case HasDateRole:
        return cell.date.isValid();
    case DayNumberRole:
        return cell.date.isValid() ? cell.date.day() : 0;
    case IsTodayRole:
        // Compared at read time, not stored in the cell, so a change of day needs no reload.
        return cell.date.isValid() && int(cell.date.toJulianDay()) == m_screen->todayJulianDay();
    case ChipIdsRole:
        return cell.chipIds;
    case ChipTitlesRole:
        return cell.chipTitles;
    case MoreCountRole:
        return cell.moreCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> MonthGridModel::roleNames() const
{
    return {{JulianDayRole, "julianDay"}, {HasDateRole, "hasDate"}, {DayNumberRole, "dayNumber"},
            {IsTodayRole, "isToday"},     {ChipIdsRole, "chipIds"}, {ChipTitlesRole, "chipTitles"},
            {MoreCountRole, "moreCount"}};
}

} // namespace corvinta
