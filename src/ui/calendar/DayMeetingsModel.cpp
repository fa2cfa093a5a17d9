/*
 * Lists one day's meetings in order of their start. A reload copies the matching meetings out of
 * the screen's list and sorts them, and data() then reads from that copy. The screen's search text
 * is not passed on, so typing a search does not shorten this list.
 */
#include "DayMeetingsModel.h"

#include "CalendarLayout.h"

#include <algorithm>

namespace corvinta {

QList<Meeting> dayMeetingsByStart(const QList<Meeting>& meetings, QDate day, const UserCalendar& calendar)
{
    QList<Meeting> result = meetingsOnDay(meetings, day, QString(), calendar);
    // Stable, so meetings with the same start keep their list order: 14:00, 09:00 A, 09:00 B
    // becomes 09:00 A, 09:00 B, 14:00.
    std::stable_sort(result.begin(), result.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date < b.date; });
    return result;
}

DayMeetingsModel::DayMeetingsModel(QObject* parent) : CalendarDayModel(parent) {}

void DayMeetingsModel::reload()
{
    beginResetModel();
    m_meetings.clear();
    if (m_screen && m_julianDay > 0)
        m_meetings =
            dayMeetingsByStart(m_screen->meetings(), QDate::fromJulianDay(m_julianDay), m_screen->calendar());
    endResetModel();
}

int DayMeetingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_meetings.size());
}

QVariant DayMeetingsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Meeting& meeting = m_meetings[index.row()];
    switch (role) {
    case MeetingIdRole:
        return meeting.idText();
    case TitleRole:
        return meeting.title;
    case TimeTextRole:
        // Formatted at each read with the screen's calendar, so the copy holds moments rather than
        // texts.
        return m_screen->shortTime(meeting.date);
    default:
        return {};
    }
}

QHash<int, QByteArray> DayMeetingsModel::roleNames() const
{
    return {{MeetingIdRole, "meetingId"}, {TitleRole, "title"}, {TimeTextRole, "timeText"}};
}

} // namespace corvinta
