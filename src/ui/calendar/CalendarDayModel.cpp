/*
 * Holds the screen and the day a subclass lists, and calls its reload() after either changes;
 * setting an equal value does nothing.
 */
#include "CalendarDayModel.h"

namespace corvinta {

CalendarDayModel::CalendarDayModel(QObject* parent) : QAbstractListModel(parent) {}

void CalendarDayModel::setScreen(CalendarScreenModel* screen)
{
    if (m_screen == screen)
        return;
    // Without this, the previous screen's changes would still reload the rows.
    if (m_meetingsConnection)
        disconnect(m_meetingsConnection);
    m_screen = screen;
    if (screen)
        m_meetingsConnection =
            connect(screen, &CalendarScreenModel::meetingsChanged, this, [this] { reload(); });
    Q_EMIT screenChanged();
    reload();
}

void CalendarDayModel::setJulianDay(int day)
{
    if (m_julianDay == day)
        return;
    m_julianDay = day;
    Q_EMIT julianDayChanged();
    reload();
}

} // namespace corvinta
