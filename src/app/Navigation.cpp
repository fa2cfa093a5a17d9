/*
 * Converts the selected meeting id to and from property text, writing through the typed setter.
 */
#include "Navigation.h"

#include "RecordIds.h"

namespace corvinta {

QString Navigation::selectedMeetingIdText() const
{
    return m_selectedMeetingId ? uuidText(*m_selectedMeetingId) : QString();
}

void Navigation::setSelectedMeetingIdText(const QString& text)
{
    setSelectedMeetingId(parseUuidText(text));
}

} // namespace corvinta
