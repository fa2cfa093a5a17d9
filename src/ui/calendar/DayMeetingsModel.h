#pragma once
//   DayMeetingsModel { screen: calendar; julianDay: popover.julianDay }
// Main thread only.
#include "CalendarDayModel.h"
#include "Meeting.h"
#include "UserCalendar.h"

namespace corvinta {

// Every meeting of one day, earliest first, without the search filter: the month popover.
class DayMeetingsModel : public corvinta::CalendarDayModel
{
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role { MeetingIdRole = Qt::UserRole + 1, TitleRole, TimeTextRole };
    explicit DayMeetingsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void reload() override;

    QList<Meeting> m_meetings;
};

// The day's meetings for the month popover: start on the day, earliest first (stable).
QList<Meeting> dayMeetingsByStart(const QList<Meeting>& meetings, QDate day, const UserCalendar& calendar);

} // namespace corvinta
