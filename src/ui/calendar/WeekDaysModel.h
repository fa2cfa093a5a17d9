#pragma once
// Main thread only; the calendar screen model owns it and reloads it when the week moves.
#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class CalendarScreenModel;

// The seven days of the shown week, for the week grid's header and columns.
class WeekDaysModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The calendar screen model owns the week")
public:
    enum Role { JulianDayRole = Qt::UserRole + 1, WeekdayTextRole, DayNumberRole, IsTodayRole };
    explicit WeekDaysModel(CalendarScreenModel* screen);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reload();

private:
    CalendarScreenModel* m_screen;
    QList<QDate> m_days;
};

} // namespace corvinta
