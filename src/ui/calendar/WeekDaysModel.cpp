/*
 * Presents the shown week as list rows. The dates are copied from the screen model in reload(),
 * while today's date and the locale are read from it in each data() call, so a change of either
 * reaches the views through another reload().
 */
#include "WeekDaysModel.h"

#include "CalendarScreenModel.h"

namespace corvinta {

WeekDaysModel::WeekDaysModel(CalendarScreenModel* screen) : QAbstractListModel(screen), m_screen(screen)
{
    reload();
}

int WeekDaysModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_days.size());
}

QVariant WeekDaysModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QDate day = m_days[index.row()];
    switch (role) {
    case JulianDayRole:
        return int(day.toJulianDay());
    case WeekdayTextRole:
        return m_screen->calendar().locale.dayName(day.dayOfWeek(), QLocale::ShortFormat).toUpper();
    case DayNumberRole:
        return day.day();
    case IsTodayRole:
        return int(day.toJulianDay()) == m_screen->todayJulianDay();
    default:
        return {};
    }
}

QHash<int, QByteArray> WeekDaysModel::roleNames() const
{
    return {{JulianDayRole, "julianDay"},
            {WeekdayTextRole, "weekdayText"},
            {DayNumberRole, "dayNumber"},
            {IsTodayRole, "isToday"}};
}

void WeekDaysModel::reload()
{
    const QList<QDate> days = m_screen->weekDates();
    // An equal day count updates the rows in place instead of resetting them. The signal goes out
    // even when the dates are the same and names no roles, so views read isToday and weekdayText
    // again too.
    if (days.size() == m_days.size()) {
        m_days = days;
        if (!m_days.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_days.size()) - 1));
        return;
    }
    beginResetModel();
    m_days = days;
    endResetModel();
}

} // namespace corvinta
