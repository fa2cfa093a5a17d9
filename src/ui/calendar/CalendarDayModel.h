#pragma once
// The small base of the calendar's list models of one day (a day column's blocks, the month
// popover's meetings): the screen model they read and the day as a Julian day number. Setting
// either, or a change of the screen's meetings, makes the subclass reload().
//   class DayMeetingsModel : public CalendarDayModel { void reload() override; … };
// Main thread only.
#include "CalendarScreenModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class CalendarDayModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(corvinta::CalendarScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int julianDay READ julianDay WRITE setJulianDay NOTIFY julianDayChanged)
public:
    explicit CalendarDayModel(QObject* parent = nullptr);

    CalendarScreenModel* screen() const { return m_screen; }
    void setScreen(CalendarScreenModel* screen);
    int julianDay() const { return m_julianDay; }
    void setJulianDay(int day);

Q_SIGNALS:
    void screenChanged();
    void julianDayChanged();

protected:
    // Builds the rows again from the screen's meetings of the day.
    virtual void reload() = 0;

    QPointer<CalendarScreenModel> m_screen;
    int m_julianDay = 0;

private:
    QMetaObject::Connection m_meetingsConnection;
};

} // namespace corvinta
