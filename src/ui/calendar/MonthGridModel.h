#pragma once
//   MonthGridModel { screen: calendar }
// Main thread only.
#include "CalendarPeriods.h"
#include "CalendarScreenModel.h"
#include "ConnectionSet.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

// The month view's cells (weeks from Sunday): each day's number, its first two meeting chips
// (matching the search text, in list order) and the count of the others.
class MonthGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::CalendarScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int rows READ rows NOTIFY layoutChanged)
public:
    enum Role {
        JulianDayRole = Qt::UserRole + 1, // 0 for a blank cell
        HasDateRole,
        DayNumberRole,
        IsTodayRole,
        ChipIdsRole,
        ChipTitlesRole,
        MoreCountRole,
    };
    explicit MonthGridModel(QObject* parent = nullptr);

    CalendarScreenModel* screen() const { return m_screen; }
    void setScreen(CalendarScreenModel* screen);
    int rows() const { return m_grid.rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void screenChanged();
    void layoutChanged();

private:
    void reload();

    void reloadIfMonthChanged();

    QPointer<CalendarScreenModel> m_screen;
    ConnectionSet m_screenLinks;
    MonthGrid m_grid;
    struct Cell
    {
        QDate date;
        QStringList chipIds;
        QStringList chipTitles;
        int moreCount = 0;
    };
    QList<Cell> m_cells;
};

} // namespace corvinta
